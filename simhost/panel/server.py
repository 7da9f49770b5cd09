"""Stand-in for the host's control-panel server: serves the panel page from a folder and saves each
submitted form, as one JSON object, to "form_data.txt" in APPDATA/"Zentaro_Roulette", where the
strategy reads it.

    python simhost/panel/server.py --page DIR [--port 8765]

Listens on 127.0.0.1 only.
"""
from __future__ import annotations

import argparse
import functools
import json
import os
import tempfile
import threading
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qsl

HERE = Path(__file__).resolve().parent
FORM_FILE_NAME = "form_data.txt"
SUBMIT_PATH = "/submit"
MAX_FORM_BYTES = 1 << 20


def form_data_folder() -> Path:
    """APPDATA/"Zentaro_Roulette", the folder the strategy reads the form from."""
    return Path(os.environ["APPDATA"]) / "Zentaro_Roulette"


def form_to_dict(pairs: list[tuple[str, str]]) -> dict[str, object]:
    """The host's form rules: a field named "name[]" becomes the list under "name" (it wins over plain
    fields of that name); a plain field sent once is a string, sent several times a list."""
    plain: dict[str, list[str]] = {}
    bracketed: dict[str, list[str]] = {}
    for key, value in pairs:
        if key.endswith("[]"):
            bracketed.setdefault(key[:-2], []).append(value)
        else:
            plain.setdefault(key, []).append(value)
    form: dict[str, object] = {k: v[0] if len(v) == 1 else v for k, v in plain.items()}
    form.update(bracketed)
    return form


def save_form(form: dict[str, object], folder: Path) -> Path:
    """Writes the form whole under a temporary name, then renames it into place, so a reader never
    sees half a file."""
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / FORM_FILE_NAME
    fd, temp = tempfile.mkstemp(prefix=".form_data.", suffix=".tmp", dir=folder)
    try:
        with open(fd, "w") as f:
            json.dump(form, f)
        os.replace(temp, target)
    except BaseException:
        Path(temp).unlink(missing_ok=True)
        raise
    return target


class PanelHandler(SimpleHTTPRequestHandler):
    """GET serves the page folder; POST /submit saves the form and answers with a short page."""

    def __init__(self, *args, data_folder: Path, quiet: bool, **kwargs):
        self.data_folder = data_folder
        self.quiet = quiet
        super().__init__(*args, **kwargs)

    def do_POST(self) -> None:
        if self.path.split("?", 1)[0] != SUBMIT_PATH:
            self.send_error(404)
            return
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if not 0 <= length <= MAX_FORM_BYTES:
            self.send_error(413 if length > MAX_FORM_BYTES else 400)
            return
        body = self.rfile.read(length).decode("utf-8", errors="replace")
        saved = save_form(form_to_dict(parse_qsl(body, keep_blank_values=True)), self.data_folder)
        page = (f"<!DOCTYPE html><html><body><p id=\"saved\">Saved to {saved.name}</p>"
                "<p><a href=\"/index.html\">Back</a></p></body></html>").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def log_message(self, format: str, *args) -> None:
        if not self.quiet:
            super().log_message(format, *args)


def make_server(page_dir: os.PathLike | str, data_folder: Path | None = None, port: int = 0,
                quiet: bool = True) -> ThreadingHTTPServer:
    """A server on 127.0.0.1 (port 0: any free port; see server.server_address)."""
    handler = functools.partial(PanelHandler, directory=str(page_dir),
                                data_folder=data_folder or form_data_folder(), quiet=quiet)
    return ThreadingHTTPServer(("127.0.0.1", port), handler)


def serve_in_background(server: ThreadingHTTPServer) -> threading.Thread:
    thread = threading.Thread(target=server.serve_forever, name="panel-server", daemon=True)
    thread.start()
    return thread


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", default=str(HERE), help="folder holding index.html and scripts.js")
    parser.add_argument("--port", type=int, default=8765)
    args = parser.parse_args()
    if "APPDATA" not in os.environ:
        parser.error("set APPDATA to the per-user folder the strategy reads the form from")
    server = make_server(args.page, port=args.port, quiet=False)
    host, port = server.server_address[:2]
    print(f"Control panel on http://{host}:{port}/index.html ; forms go to "
          f"{form_data_folder() / FORM_FILE_NAME} (Ctrl+C stops)")
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
