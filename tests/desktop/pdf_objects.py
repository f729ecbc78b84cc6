"""Small PDFs for desktop tests, written object by object with their cross-reference table."""


def pdf_bytes(objects, version="1.4"):
    """A PDF whose objects 1, 2, ... are the given dictionaries or streams (object 1 the catalog)."""
    out, offsets = f"%PDF-{version}\n".encode(), []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{o:010d} 00000 n \n".encode() for o in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out
