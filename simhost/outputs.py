"""Where the host keeps a session's records: the balance series, the session record and the e-mail
report, written to an output folder. The report is a real RFC 5322 message file, never sent."""
import csv
import json
import os
import tempfile
from email.message import EmailMessage
from email.utils import formatdate, make_msgid

REPORT_FIELDS = ("Casino", "Table", "To", "Outcome", "Currency", "Base unit", "Initial balance",
                 "Final balance", "Goal", "Duration", "Strategy")


def format_time(seconds):
    """A duration as H:MM:SS, e.g. 3725 -> "1:02:05"."""
    s = int(seconds)
    sign, s = ("-", -s) if s < 0 else ("", s)
    h, rest = divmod(s, 3600)
    m, s = divmod(rest, 60)
    return f"{sign}{h}:{m:02d}:{s:02d}"


class Outputs:
    """Files are opened, written and closed within each call; the folder is made on first use
    (a fresh temporary folder when none was given)."""

    def __init__(self, folder=None):
        self._folder = folder
        self.balance_series = []
        self.records = []
        self.emails = []       # EmailMessage objects, in order
        self.email_paths = []

    @property
    def folder(self):
        if self._folder is None:
            self._folder = tempfile.mkdtemp(prefix="simhost-")
        os.makedirs(self._folder, exist_ok=True)
        return self._folder

    def path(self, name):
        return os.path.join(self.folder, name)

    def save_balance(self, series):
        self.balance_series.append(list(series))
        with open(self.path("balances.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(list(series), default=str) + "\n")

    def save_data(self, record):
        self.records.append(list(record))
        with open(self.path("sessions.csv"), "a", encoding="utf-8", newline="") as f:
            csv.writer(f).writerow(list(record))

    def send_email(self, casino, table, to_addr, outcome, currency, base_unit, initial_balance,
                   final_balance, goal, duration, strategy, *, from_addr):
        values = (casino, table, to_addr, outcome, currency, base_unit, initial_balance,
                  final_balance, goal, duration, strategy)
        msg = EmailMessage()
        # Header values with line breaks are refused by the email package (no header injection).
        msg["From"] = str(from_addr)
        msg["To"] = str(to_addr)
        msg["Subject"] = f"{strategy} session report: {outcome}"
        msg["Date"] = formatdate(localtime=True)
        msg["Message-ID"] = make_msgid(domain="simhost.invalid")
        msg.set_content("".join(f"{k}: {v}\n" for k, v in zip(REPORT_FIELDS, values)))
        self.emails.append(msg)
        mail_dir = self.path("mail")
        os.makedirs(mail_dir, exist_ok=True)
        # The file name is a counter: nothing the caller passes reaches the path.
        path = os.path.join(mail_dir, f"report-{len(self.emails):04d}.eml")
        with open(path, "wb") as f:
            f.write(msg.as_bytes())
        self.email_paths.append(path)
        return None
