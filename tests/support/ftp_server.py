#!/usr/bin/python3
"""A throw-away FTP(S) server for the tests (pyftpdlib), on 127.0.0.1 only.

It serves one folder read-only and prints "PORT <n>" on stdout once it listens on a free
port. Options:
  --root DIR             the served folder (required)
  --user U --password P  the one account; without them, anonymous read-only
  --tls DIR              explicit TLS (AUTH TLS) required on control and data connections,
                         with a certificate for 127.0.0.1 made in DIR (cert.pem, key.pem)
                         unless present; cert.pem is what a client trusts
  --no-mlsd              a server without MLSD (clients fall back to NLST and SIZE)
  --truncate NAME=N      RETR of NAME sends its first N bytes only, while listings and SIZE
                         report the whole file
  --fake-entry NAME=SIZE listings (MLSD, LIST, NLST) also show a file NAME of SIZE bytes
                         that does not exist (a name no real folder could hold, like "../x")
  --idle-timeout S       seconds a connection may wait idle before the server drops it
  --log-commands FILE    every command the server receives, one a line, arguments as sent
                         (so a test can see whether a login travelled)
"""
import argparse
import os
import subprocess
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def pairs(values, convert):
    out = {}
    for v in values or []:
        name, _, number = v.rpartition('=')
        out[name] = convert(number)
    return out


class Truncated:
    """A file whose reads end after `limit` bytes."""

    def __init__(self, f, limit):
        self._f, self._left = f, limit

    def read(self, n=-1):
        if self._left <= 0:
            return b''
        data = self._f.read(self._left if n < 0 else min(n, self._left))
        self._left -= len(data)
        return data

    def __getattr__(self, name):
        return getattr(self._f, name)


def make_fs(truncate, fakes):
    class Fs(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            limit = truncate.get(os.path.basename(filename))
            return f if limit is None or 'r' not in mode else Truncated(f, limit)

        def listdir(self, path):
            return list(super().listdir(path)) + list(fakes)

        def _real(self, listing):
            return [n for n in listing if n not in fakes]

        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            yield from super().format_mlsx(basedir, self._real(listing), perms, facts, ignore_err)
            for name, size in fakes.items():
                yield ('type=file;size=%d;perm=r; %s\r\n' % (size, name)).encode()

        def format_list(self, basedir, listing, ignore_err=True):
            yield from super().format_list(basedir, self._real(listing), ignore_err)
            stamp = time.strftime('%b %d %H:%M')
            for name, size in fakes.items():
                yield ('-r--r--r--   1 owner    group    %12d %s %s\r\n' % (size, stamp, name)).encode()

    return Fs


def make_certificate(folder):
    cert, key = os.path.join(folder, 'cert.pem'), os.path.join(folder, 'key.pem')
    if not (os.path.exists(cert) and os.path.exists(key)):
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                        '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
                        '-addext', 'basicConstraints=critical,CA:TRUE',
                        '-keyout', key, '-out', cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--root', required=True)
    p.add_argument('--user')
    p.add_argument('--password')
    p.add_argument('--tls')
    p.add_argument('--no-mlsd', action='store_true')
    p.add_argument('--truncate', action='append')
    p.add_argument('--fake-entry', action='append')
    p.add_argument('--idle-timeout', type=float, default=300)
    p.add_argument('--log-commands')
    a = p.parse_args()

    authorizer = DummyAuthorizer()
    if a.user:
        authorizer.add_user(a.user, a.password or '', a.root, perm='elr')
    else:
        authorizer.add_anonymous(a.root, perm='elr')

    if a.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class Dtp(TLS_DTPHandler):
            # libcurl opens TLS on a passive data connection as soon as it connects, before
            # it sends the transfer command; pyftpdlib would take that early data for a
            # hang-up and close the connection. Let the handshake run, then wait.
            def readable(self):
                if not self.receive and not self._initialized:
                    return self._ssl_accepting or self._ssl_want_read
                return super().readable()

        handler = type('Handler', (TLS_FTPHandler,), {'dtp_handler': Dtp})
        handler.certfile, handler.keyfile = make_certificate(a.tls)
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        handler = type('Handler', (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.timeout = a.idle_timeout
    handler.abstracted_fs = make_fs(pairs(a.truncate, int), pairs(a.fake_entry, int))
    handler.use_sendfile = False  # every byte goes through the file object (truncation)
    handler.passive_ports = None
    handler.permit_foreign_addresses = False
    if a.log_commands:
        log = open(a.log_commands, 'a', buffering=1)
        previous = handler.pre_process_command

        def record(self, line, cmd, arg):
            log.write(line + '\n')
            return previous(self, line, cmd, arg)

        handler.pre_process_command = record
    if a.no_mlsd:
        handler.proto_cmds = {k: v for k, v in handler.proto_cmds.items() if k != 'MLSD'}

    server = FTPServer(('127.0.0.1', 0), handler)
    print('PORT %d' % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == '__main__':
    sys.exit(main())
