#!/usr/bin/python3
"""An SSH server for the password and keyboard-interactive logins of the tests.

OpenSSH's server checks passwords against the system's accounts (PAM or the
shadow file), which a test cannot set up. This server (Debian's paramiko)
accepts one user with a fixed password, and a keyboard-interactive exchange
of fixed prompts and answers; after a login its "sftp" subsystem runs
OpenSSH's own sftp-server, so what the client sees after the login is the
real thing. Listens on 127.0.0.1, prints "PORT <n>" once ready.

  sshd_password.py --host-key FILE --user U --password P --root DIR
                   [--prompt TEXT ANSWER]... [--port N] [--watch-stdin]
"""

import argparse
import os
import socket
import subprocess
import sys
import threading

import paramiko

SFTP_SERVER = "/usr/lib/openssh/sftp-server"


class Server(paramiko.ServerInterface):
    def __init__(self, options):
        self.options = options

    def get_allowed_auths(self, username):
        methods = ["password"]
        if self.options.prompt:
            methods.append("keyboard-interactive")
        return ",".join(methods)

    def check_auth_password(self, username, password):
        if username == self.options.user and password == self.options.password:
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def check_auth_interactive(self, username, submethods):
        if not self.options.prompt:
            return paramiko.AUTH_FAILED
        self.interactive_user = username
        query = paramiko.InteractiveQuery("Test login", "Answer every question.")
        for text, _ in self.options.prompt:
            query.add_prompt(text, False)
        return query

    def check_auth_interactive_response(self, responses):
        expected = [answer for _, answer in self.options.prompt]
        if self.interactive_user == self.options.user and list(responses) == expected:
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def check_channel_subsystem_request(self, channel, name):
        if name != "sftp":
            return False
        threading.Thread(target=run_sftp_server, args=(channel, self.options.root), daemon=True).start()
        return True


def run_sftp_server(channel, root):
    """Connects the channel to a new sftp-server process until either side ends."""
    process = subprocess.Popen([SFTP_SERVER, "-d", root], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def to_server():
        try:
            while True:
                data = channel.recv(65536)
                if not data:
                    break
                process.stdin.write(data)
                process.stdin.flush()
        except (OSError, EOFError):
            pass
        try:
            process.stdin.close()
        except OSError:
            pass

    threading.Thread(target=to_server, daemon=True).start()
    try:
        while True:
            data = process.stdout.read1(65536)
            if not data:
                break
            channel.sendall(data)
    except (OSError, EOFError):
        pass
    process.wait()
    try:
        channel.send_exit_status(process.returncode)
        channel.close()
    except (OSError, EOFError):
        pass


def serve_connection(connection, host_key, options):
    transport = paramiko.Transport(connection)
    transport.add_server_key(host_key)
    try:
        transport.start_server(server=Server(options))
    except (paramiko.SSHException, EOFError, OSError):
        return
    # The transport runs in its own thread; channels are served from the
    # subsystem callback.
    while transport.is_active():
        channel = transport.accept(1.0)
        if channel is None:
            continue


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host-key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--prompt", nargs=2, action="append", metavar=("TEXT", "ANSWER"), default=[])
    parser.add_argument("--watch-stdin", action="store_true")
    options = parser.parse_args()

    host_key = paramiko.Ed25519Key.from_private_key_file(options.host_key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    if options.watch_stdin:
        def watch():
            sys.stdin.read()
            os._exit(0)

        threading.Thread(target=watch, daemon=True).start()

    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve_connection, args=(connection, host_key, options), daemon=True).start()


if __name__ == "__main__":
    main()
