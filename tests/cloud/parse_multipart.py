#!/usr/bin/env python3
"""Parses a multipart/form-data body with Python's own MIME parser and prints its parts.

Usage: parse_multipart.py CONTENT_TYPE BODY_FILE
Prints one JSON object: the parser's defects and, per part, its form name, file name,
content type, size, SHA-256 and (for short parts) its text.
"""
import email.parser
import email.policy
import hashlib
import json
import sys

content_type, body_path = sys.argv[1], sys.argv[2]
with open(body_path, "rb") as body_file:
    body = body_file.read()
message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
    b"Content-Type: " + content_type.encode("ascii") + b"\r\n\r\n" + body)
parts = []
if message.is_multipart():
    for part in message.iter_parts():
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "contentType": part.get("Content-Type"),
            "size": len(payload),
            "sha256": hashlib.sha256(payload).hexdigest(),
            "text": payload.decode("utf-8", "replace") if len(payload) < 256 else None,
        })
print(json.dumps({
    "multipart": message.is_multipart(),
    "defects": [type(defect).__name__ for defect in message.defects],
    "parts": parts,
}))
