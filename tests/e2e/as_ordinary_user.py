#!/usr/bin/env python3
"""Runs one end-to-end scenario as an ordinary user, with the engine's sandbox on.

A user runs the program as themselves, where the web engine keeps its sandbox
on: its renderers then sit one level deeper, in namespaces of their own. Run
as root (as CI runs), this script makes the system user "velmora-e2e" once
(with a home of its own, where the program keeps its password key), copies
the program and the driver into a fresh folder that user owns, and runs
e2e_run.py there as that user with a clean environment. Run by anyone else,
it runs the scenario as that user. The scenario's screenshots and logs go to
<--shots>/ordinary-user/.

Arguments are those of e2e_run.py. Exit codes as e2e_run.py's; 77 (skipped)
also where no such user can be made, or where that user may not make the
namespaces the sandbox needs.
"""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
E2E_USER = "velmora-e2e"
SKIP = 77


def option(argv, name):
    """The value given for --name in e2e_run.py's arguments."""
    for i, arg in enumerate(argv):
        if arg == name and i + 1 < len(argv):
            return argv[i + 1]
        if arg.startswith(name + "="):
            return arg.split("=", 1)[1]
    return None


def replaced(argv, values):
    """The arguments with the options in `values` given new values."""
    out, i = [], 0
    while i < len(argv):
        arg = argv[i]
        name = arg.split("=", 1)[0]
        if name in values:
            out += [name, values[name]]
            i += 1 if "=" in arg else 2
            continue
        out.append(arg)
        i += 1
    return out


def ensure_user():
    """The e2e user's account, made when it is missing; None when it cannot be."""
    try:
        return pwd.getpwnam(E2E_USER)
    except KeyError:
        pass
    made = subprocess.run(["useradd", "--system", "--create-home", "--home-dir", f"/var/lib/{E2E_USER}",
                           "--shell", "/usr/sbin/nologin", E2E_USER], capture_output=True, text=True)
    if made.returncode != 0:
        print(f"skipped: cannot make the user {E2E_USER}: {made.stderr.strip()}")
        return None
    return pwd.getpwnam(E2E_USER)


def as_user(account, command, env):
    return ["setpriv", f"--reuid={account.pw_uid}", f"--regid={account.pw_gid}", "--init-groups",
            "env", "-i"] + [f"{k}={v}" for k, v in env.items()] + command


def main(argv):
    driver = os.path.join(HERE, "e2e_run.py")
    if os.geteuid() != 0:
        return subprocess.run([sys.executable, driver] + argv).returncode

    for tool in ("setpriv", "unshare", "useradd"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is missing (package util-linux / passwd)")
            return SKIP
    account = ensure_user()
    if account is None:
        return SKIP
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": account.pw_dir, "LANG": "C.UTF-8"}
    # The system's Python: one installed under root's home is out of the user's reach.
    python = shutil.which("python3", path="/usr/bin:/bin")
    if python is None:
        print("skipped: the system's python3 is missing")
        return SKIP
    # The engine's sandbox needs user, pid and network namespaces of an
    # ordinary user's making.
    probe = subprocess.run(as_user(account, ["unshare", "--user", "--pid", "--net", "--fork", "true"], env),
                           capture_output=True, text=True)
    if probe.returncode != 0:
        print(f"skipped: the user {E2E_USER} may not make the namespaces of the engine's sandbox: "
              f"{probe.stderr.strip()}")
        return SKIP

    shots = option(argv, "--shots")
    with tempfile.TemporaryDirectory(prefix="velmora-e2e-") as folder:
        os.chmod(folder, 0o755)
        app = os.path.join(folder, "Quorrel")
        shutil.copy2(option(argv, "--app"), app)
        layout = os.path.join(folder, "MainFrm.ui")
        shutil.copy2(option(argv, "--layout") or os.path.join(HERE, "..", "..", "resources", "MainFrm.ui"), layout)
        e2e = os.path.join(folder, "e2e")
        shutil.copytree(HERE, e2e, ignore=shutil.ignore_patterns("__pycache__"))
        own_shots = os.path.join(folder, "shots")
        os.makedirs(own_shots)
        for top, dirs, files in os.walk(folder):
            for name in dirs + files:
                os.chown(os.path.join(top, name), account.pw_uid, account.pw_gid)
        os.chown(folder, account.pw_uid, account.pw_gid)

        command = [python, os.path.join(e2e, "e2e_run.py")] + replaced(
            argv, {"--app": app, "--layout": layout, "--shots": own_shots})
        print(f"as the user {E2E_USER} (uid {account.pw_uid}), the engine's sandbox on", flush=True)
        status = subprocess.run(as_user(account, command, env)).returncode
        if shots:
            kept = os.path.join(shots, "ordinary-user")
            os.makedirs(kept, exist_ok=True)
            scenario = argv[0] if argv else ""
            for name in os.listdir(kept):
                if name.startswith(scenario + "-"):
                    os.remove(os.path.join(kept, name))
            for name in os.listdir(own_shots):
                shutil.copy2(os.path.join(own_shots, name), kept)
        return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
