"""SMTP peer of the mail tests: listens on 127.0.0.1:PORT, offers AUTH
without TLS, refuses recipients whose address begins with "reject" (550), and
writes each message it takes into OUT/<n>/ (envelope, decoded headers, body,
the credentials of an AUTH) before it prints "message <n>". It starts OUT
empty, so the cases of one throw-away root do not see each other's mail."""
import os
import shutil
import signal
import sys
import threading
from email import message_from_bytes, policy
from email.header import decode_header, make_header

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

port, out = int(sys.argv[1]), sys.argv[2]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
count = 0
lock = threading.Lock()


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def authenticate(server, session, envelope, mechanism, auth_data):
    session.standin_auth = (auth_data.login.decode(), auth_data.password.decode())
    return AuthResult(success=True)


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject"):
            say("rejected " + address)
            return "550 5.1.1 <%s>: mailbox unavailable" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        with lock:
            count += 1
            n = count
        folder = os.path.join(out, str(n))
        os.makedirs(folder)
        msg = message_from_bytes(envelope.original_content, policy=policy.compat32)
        auth = getattr(session, "standin_auth", None)
        files = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": "\n".join(envelope.rcpt_tos),
            "from": str(make_header(decode_header(msg["From"] or ""))),
            "to": msg["To"] or "",
            "subject_raw": msg["Subject"] or "",
            "subject": str(make_header(decode_header(msg["Subject"] or ""))),
            "content_type": msg["Content-Type"] or "",
            "transfer_encoding": msg["Content-Transfer-Encoding"] or "",
            "body": msg.get_payload(decode=True).decode("utf-8").replace("\r\n", "\n"),
            "auth": "" if auth is None else auth[0] + "\n" + auth[1],
        }
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        say("message %d" % n)
        return "250 Message accepted"


stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
controller = Controller(Handler(), hostname="127.0.0.1", port=port,
                        authenticator=authenticate, auth_require_tls=False)
controller.start()
say("ready")
stop.wait()
# The controller's stop waits for its loop's connections; one a client
# left open must not keep the peer: it ends within seconds whatever happens.
threading.Timer(3, os._exit, (0,)).start()
controller.stop()
os._exit(0)
