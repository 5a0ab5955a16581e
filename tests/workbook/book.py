"""Lays out workbook packages by hand for the reader's tests, hostile ones included."""
import zipfile

def sheet(rows):
    """A worksheet part holding these rows."""
    return b'<worksheet><sheetData>' + rows + b'</sheetData></worksheet>'
def _put(z, name, body):
    with z.open(name, 'w', force_zip64=True) as f:
        for chunk in ([body] if isinstance(body, bytes) else body):
            f.write(chunk)
def book(path, parts, listing=None, shared=None, extra={}):
    """parts: [(target under xl/, body)], a body being bytes or an iterable of byte chunks
    (streamed, so that a part can be many megabytes); listing: which part each sheet names
    (default: one sheet per part); shared: the shared-strings part; extra: {entry name: bytes}
    put in as they are."""
    listing = range(len(parts)) if listing is None else listing
    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
    z.writestr('xl/workbook.xml', '<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
               + ''.join('<sheet name="s%d" r:id="rId%d"/>' % (k, i) for k, i in enumerate(listing)) + '</sheets></workbook>')
    rels = ['<Relationship Id="rId%d" Type="x/worksheet" Target="%s"/>' % (i, t) for i, (t, _) in enumerate(parts)]
    if shared is not None:
        rels.append('<Relationship Id="rIdS" Type="x/sharedStrings" Target="strings.xml"/>')
        _put(z, 'xl/strings.xml', shared)
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships>' + ''.join(rels) + '</Relationships>')
    for t, body in parts:
        _put(z, 'xl/' + t, body)
    for name, body in extra.items():
        z.writestr(name, body)
    z.close()
