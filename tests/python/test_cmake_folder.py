"""scripts/windows/cmake-folder.sh, the cross-build's configure step: a build folder configured for
another checkout is made again, so the build packs this checkout's sources. Run on a tiny CMake
project (no compiler) whose build copies its own tree's name into the build folder."""
from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.posix_only("a bash script")

PROJECT = """cmake_minimum_required(VERSION 3.16)
project(probe NONE)
add_custom_target(probe ALL COMMAND ${CMAKE_COMMAND} -E copy
                  ${CMAKE_SOURCE_DIR}/name.txt ${CMAKE_BINARY_DIR}/built.txt)
"""


def _tree(tmp_path: Path, name: str) -> Path:
    tree = tmp_path / name
    tree.mkdir()
    (tree / "CMakeLists.txt").write_text(PROJECT)
    (tree / "name.txt").write_text(name)
    return tree


def _build(tree: Path, folder: Path) -> tuple[str, str]:
    """Configures (once) and builds `folder` from `tree`, as scripts/build-windows.sh does: what the
    build made, and what the step printed."""
    # Without the sanitizer runtime the reliability stage preloads: cmake and make are not ours
    # to check (make's own reads are flagged under it).
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    done = subprocess.run(
        ["bash", "-c", '. "$1" && cmake_configure_once "$2" && cmake --build "$2" >/dev/null', "-",
         str(ROOT / "scripts/windows/cmake-folder.sh"), str(folder)],
        cwd=tree, env=env, capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return (folder / "built.txt").read_text(), done.stdout


@pytest.mark.parametrize("how", ["shared by two checkouts", "copied from another checkout",
                                 "copied within the checkout"])
def test_a_folder_configured_elsewhere_is_made_again(tmp_path, how):
    first, second = _tree(tmp_path, "first"), _tree(tmp_path, "second")
    if how == "shared by two checkouts":
        folder = tmp_path / "shared"
        assert _build(first, folder)[0] == "first"
    elif how == "copied from another checkout":
        assert _build(first, first / "build")[0] == "first"
        folder = second / "build"
        shutil.copytree(first / "build", folder, symlinks=True)
    else:
        (second / "name.txt").write_text("before")
        assert _build(second, second / "build")[0] == "before"
        folder = second / "build-copy"
        shutil.copytree(second / "build", folder, symlinks=True)
        (second / "name.txt").write_text("second")
    built, said = _build(second, folder)
    assert built == "second"
    assert "made again" in said


def test_a_folder_of_this_checkout_is_kept(tmp_path):
    tree = _tree(tmp_path, "tree")
    folder = tree / "build"
    assert _build(tree, folder) == ("tree", "")
    (folder / "kept").touch()
    (tree / "name.txt").write_text("tree, edited")
    assert _build(tree, folder) == ("tree, edited", "")
    assert (folder / "kept").exists()
