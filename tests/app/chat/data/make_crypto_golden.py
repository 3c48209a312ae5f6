#!/usr/bin/env python3
"""Writes chat-crypto-golden.json: numbers for the messenger's cryptography made by an independent
implementation (python3-cryptography), so the C++ tests compare against values it did not make.

Run once by hand; CI reads only the JSON. Every input is fixed, so a rerun gives the same file.
"""
import base64
import json
import os

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

WRAP_V1 = "velmora-chat wrap v1 "
WRAP_PREFIX = "velmora-chat v"
HISTORY = "velmora-history-v1"
assert (len(WRAP_V1), len(WRAP_PREFIX), len(HISTORY)) == (21, 14, 18)

P256 = ec.SECP256R1()


def b64(data):
    return base64.b64encode(data).decode()


def key(scalar):
    return ec.derive_private_key(scalar, P256)


def spki(private):
    return b64(private.public_key().public_bytes(serialization.Encoding.DER,
                                                 serialization.PublicFormat.SubjectPublicKeyInfo))


def pkcs8(private):
    return b64(private.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                                     serialization.NoEncryption()))


def sec1(private):
    return b64(private.private_bytes(serialization.Encoding.DER,
                                     serialization.PrivateFormat.TraditionalOpenSSL,
                                     serialization.NoEncryption()))


def agree(private, public_private):
    return private.exchange(ec.ECDH(), public_private.public_key())


def kdf(ikm, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=bytes(32), info=info.encode()).derive(ikm)


def gcm(key_bytes, nonce, plaintext):
    return AESGCM(key_bytes).encrypt(nonce, plaintext, None)


def history_key(code):
    kept = "".join(c for c in code.upper() if ("A" <= c <= "Z") or ("0" <= c <= "9"))
    return kdf(kept.encode(), HISTORY)


# Fixed scalars. The sender A, recipient B with a prekey, recipient C without one, one ephemeral key.
scalars = {
    "alice": 0x1F3A5C7E9B2D4F6081A3C5E7092B4D6F8091A2B3C4D5E6F708192A3B4C5D6E7F,
    "bob": 0x2A4C6E8091B3D5F7193B5D7F91A3C5E7F9012345678901234567890ABCDEF123,
    "bobPrekey": 0x3B5D7F9102468ACE13579BDF02468ACE13579BDF02468ACE13579BDF0246AC11,
    "carol": 0x4C6E80A2C4E60819A2B4C6D8E0F1A3B5C7D9E1F3A5B7C9D1E3F5A7B9C1D3E5F7,
    "ephemeral": 0x5D7F91B3D5F7193B5D7F91B3D5F7193B5D7F91B3D5F7193B5D7F91B3D5F71931,
}
keys = {name: key(value) for name, value in scalars.items()}

out = {"labels": {"wrapV1": WRAP_V1, "wrapPrefix": WRAP_PREFIX, "history": HISTORY}}
out["keys"] = {
    name: {"pkcs8": pkcs8(k), "sec1": sec1(k), "public": spki(k)} for name, k in keys.items()
}

# Keys the readers must refuse: a P-384 public key, and a P-256 point moved off the curve.
p384 = ec.derive_private_key(0x1234567890ABCDEF, ec.SECP384R1())
off_curve = bytearray(base64.b64decode(spki(keys["bob"])))
off_curve[-1] ^= 0x01
out["badPublicKeys"] = {"p384": spki(p384), "offCurve": b64(bytes(off_curve))}
out["badPrivateKeys"] = {"p384": pkcs8(p384)}

out["agreements"] = [
    {"private": a, "public": b, "secret": agree(keys[a], keys[b]).hex()}
    for a, b in [("alice", "bob"), ("bob", "alice"), ("ephemeral", "bobPrekey"), ("alice", "carol")]
]

ikm = bytes(range(32))
out["kdf"] = [
    {"ikm": ikm.hex(), "info": info, "key": kdf(ikm, info).hex()}
    for info in [WRAP_V1 + "dev-a>dev-b", WRAP_PREFIX + "3 dev-a>dev-b#12", HISTORY, ""]
]

gcm_key = bytes.fromhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
gcm_nonce = bytes.fromhex("cafebabefacedbaddecaf888")
out["encrypt"] = [
    {"key": gcm_key.hex(), "nonce": gcm_nonce.hex(), "plaintext": p.hex(), "box": gcm(gcm_key, gcm_nonce, p).hex()}
    for p in [b"", b"hello, chat", bytes(range(100))]
]

# seal: A (device "dev-a") to B (device "dev-b", prekey 12) and C (device "dev-c", no prekey).
content_key = bytes.fromhex("11" * 16 + "22" * 16)
message_nonce = bytes.fromhex("a1a2a3a4a5a6a7a8a9aaabac")
wrap_nonces = {"dev-b": bytes.fromhex("b1b2b3b4b5b6b7b8b9babbbc"), "dev-c": bytes.fromhex("c1c2c3c4c5c6c7c8c9cacbcc")}
payload = json.dumps({"text": "Привет", "kind": "text"}, ensure_ascii=False, separators=(",", ":")).encode()
eph = keys["ephemeral"]
alice, bob, prekey, carol = keys["alice"], keys["bob"], keys["bobPrekey"], keys["carol"]

v3_ikm = agree(eph, prekey) + agree(alice, prekey) + agree(eph, bob)
v3_key = kdf(v3_ikm, WRAP_PREFIX + "3 " + "dev-a>dev-b#12")
v3 = "3.12." + spki(eph) + "." + b64(wrap_nonces["dev-b"] + gcm(v3_key, wrap_nonces["dev-b"], content_key))
v1_key = kdf(agree(alice, carol), WRAP_V1 + "dev-a>dev-c")
v1 = b64(wrap_nonces["dev-c"] + gcm(v1_key, wrap_nonces["dev-c"], content_key))
out["seal"] = {
    "identity": "alice",
    "device": "dev-a",
    "recipients": [
        {"id": "dev-b", "pub": spki(bob), "prekeyId": 12, "prekeyPub": spki(prekey)},
        {"id": "dev-c", "pub": spki(carol), "prekeyId": 0},
    ],
    "contentKey": content_key.hex(),
    "messageNonce": message_nonce.hex(),
    "wrapNonces": {k: v.hex() for k, v in wrap_nonces.items()},
    "ephemeral": "ephemeral",
    "payload": payload.hex(),
    "iv": b64(message_nonce),
    "ct": b64(gcm(content_key, message_nonce, payload)),
    "keys": {"dev-b": v3, "dev-c": v1},
}

# Envelopes for open, each readable by B ("dev-b") from A ("dev-a").
def envelope(plaintext, wrapped_for, key_bytes=content_key, nonce=message_nonce):
    return {"iv": b64(nonce), "ct": b64(gcm(key_bytes, nonce, plaintext)), "wrapped": wrapped_for}

box_nonce = bytes.fromhex("d1d2d3d4d5d6d7d8d9dadbdc")
v2_ikm = agree(prekey, eph) + agree(prekey, alice)
v2_key = kdf(v2_ikm, WRAP_PREFIX + "2 " + "dev-a>dev-b#12")
v2 = "2.12." + spki(eph) + "." + b64(box_nonce + gcm(v2_key, box_nonce, content_key))
v1_bob_key = kdf(agree(bob, alice), WRAP_V1 + "dev-a>dev-b")
v1_bob = b64(box_nonce + gcm(v1_bob_key, box_nonce, content_key))
key16 = bytes(range(16))
v1_bob_16 = b64(box_nonce + gcm(v1_bob_key, box_nonce, key16))
out["open"] = {
    "sender": "dev-a",
    "senderKey": "alice",
    "device": "dev-b",
    "identity": "bob",
    "prekeyId": "12",
    "prekey": "bobPrekey",
    "envelopes": [
        dict(envelope(b"version one", v1_bob), name="v1", plaintext=b"version one".hex()),
        dict(envelope(b"version two", v2), name="v2", plaintext=b"version two".hex()),
        dict(envelope(payload, v3), name="v3", plaintext=payload.hex()),
        dict(envelope(b"short key", v1_bob_16, key16), name="v1-aes128", plaintext=b"short key".hex()),
        {"name": "plain", "iv": "p", "ct": b64(b"plain text"), "wrapped": None, "plaintext": b"plain text".hex()},
    ],
}

out["historyKey"] = [{"code": c, "key": history_key(c).hex()} for c in ["ab-cd 12", "AbCd12", "Straße 7 ключ"]]
history_nonce = bytes.fromhex("e1e2e3e4e5e6e7e8e9eaebec")
history_plain = json.dumps({"chats": []}, separators=(",", ":")).encode()
out["openHistory"] = {
    "code": "abcd-1234",
    "box": b64(history_nonce + gcm(history_key("abcd-1234"), history_nonce, history_plain)),
    "plaintext": history_plain.hex(),
}

# A device-state file as the vault writes it, under a fixed vault key.
vault_key = bytes.fromhex("5a" * 32)
vault_nonce = bytes.fromhex("f1f2f3f4f5f6f7f8f9fafbfc")
state = {
    "identity": pkcs8(bob),
    "token": "t" * 24,
    "device": "dev-b",
    "user": 77,
    "recovery": "abcd-1234",
    "current": 12,
    "prekeys": {"12": {"der": pkcs8(prekey), "created": 1700000000.5, "uploaded": True}},
    "history": {"5:9": b64(b'{"text":"hi"}')},
}
document = json.dumps(state, separators=(",", ":")).encode()
out["deviceState"] = {
    "owner": "42",
    "vaultKey": vault_key.hex(),
    "file": b64(vault_nonce + gcm(vault_key, vault_nonce, document)),
    "state": state,
}

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "chat-crypto-golden.json")
with open(path, "w", encoding="utf-8") as f:
    json.dump(out, f, ensure_ascii=False, indent=1)
    f.write("\n")
