"""The desktop's browser as a screen test sees it: a handler, registered in the program's own XDG
folders for the given URL schemes, that only writes down every address it is asked to open."""
import pathlib


def record_opened_addresses(program, schemes=("https",)):
    """Registers the recorder as the default handler of `schemes` and answers the file it appends
    each opened address to, one a line."""
    record = program.scratch / "opened.txt"
    apps = pathlib.Path(program.env["XDG_DATA_HOME"]) / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    recorder = program.scratch / "record-address"
    recorder.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> {record}\n")
    recorder.chmod(0o755)
    mime = "".join(f"x-scheme-handler/{s};" for s in schemes)
    (apps / "record-https.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=Recorder\nExec={recorder} %u\nMimeType={mime}\n")
    (pathlib.Path(program.env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=record-https.desktop\n" for s in schemes))
    return record
