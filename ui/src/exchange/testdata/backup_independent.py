#!/usr/bin/env python3
"""Independent reader and writer of the encrypted backup file, built only on
Python's `cryptography` (AESGCM) and `hashlib.pbkdf2_hmac`, to check the
program's files from outside.

  backup_independent.py decrypt   stdin: {"phrase": ..., "file": <file text>}
                                  stdout: the plaintext exactly as decrypted (UTF-8)
  backup_independent.py encrypt   stdin: {"phrase": ..., "plaintext": <compact JSON text>}
                                  stdout: a backup file's text (600 000 rounds)
"""
import hashlib
import json
import os
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def derive(phrase: str, salt: bytes, iterations: int) -> bytes:
    return hashlib.pbkdf2_hmac("sha256", phrase.encode("utf-8"), salt, iterations, 32)


def decrypt(request):
    envelope = json.loads(request["file"])
    iterations = envelope.get("iterations") or 600000
    key = derive(request["phrase"], bytes(envelope["sel"]), iterations)
    clear = AESGCM(key).decrypt(bytes(envelope["iv"]), bytes(envelope["donnees"]), None)
    sys.stdout.buffer.write(clear)


def encrypt(request):
    salt = os.urandom(16)
    iv = os.urandom(12)
    key = derive(request["phrase"], salt, 600000)
    sealed = AESGCM(key).encrypt(iv, request["plaintext"].encode("utf-8"), None)
    envelope = {
        "version": 1,
        "algorithme": "AES-256-GCM",
        "kdf": "PBKDF2-SHA-256",
        "iterations": 600000,
        "sel": list(salt),
        "iv": list(iv),
        "donnees": list(sealed),
    }
    sys.stdout.write(json.dumps(envelope, indent=2))


if __name__ == "__main__":
    request = json.load(sys.stdin)
    {"decrypt": decrypt, "encrypt": encrypt}[sys.argv[1]](request)
