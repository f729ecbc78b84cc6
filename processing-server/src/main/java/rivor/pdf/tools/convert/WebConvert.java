package rivor.pdf.tools.convert;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import rivor.pdf.document.Names;
import rivor.pdf.http.ApiError;
import rivor.pdf.http.Form;
import rivor.pdf.http.Json;
import rivor.pdf.http.Result;
import rivor.pdf.http.Work;
import rivor.pdf.programs.Kinds;
import rivor.pdf.programs.Archives;
import rivor.pdf.programs.OutlookMail;
import rivor.pdf.programs.Proc;
import rivor.pdf.programs.Programs;

/**
 * Web pages, Markdown and e-mail messages to PDF with WeasyPrint (Markdown through pandoc first).
 * Rendering runs with the network off: a page gets no remote resource and no local file outside its
 * request's folder (an uploaded ZIP of a site is unpacked there, so its own pictures and styles work).
 */
public final class WebConvert {
    /** The renderer, run by the Python that WeasyPrint was installed with. */
    static final String RENDER_SCRIPT = """
# Renders a web page or an e-mail message to PDF with WeasyPrint. Nothing is fetched from the network,
# and local files only from inside the request's folder (argv[2]); what is refused is left out.
import email
import email.policy
import html
import json
import os
import re
import sys
import urllib.parse

import weasyprint

mode, root, source, output = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3], sys.argv[4]
options = json.loads(sys.argv[5]) if len(sys.argv) > 5 else {}
refused = []


def fetcher(url, timeout=10, ssl_context=None):
    if url.startswith('data:'):
        return weasyprint.default_url_fetcher(url, timeout=timeout)
    if url.startswith('file:'):
        path = os.path.realpath(urllib.parse.unquote(urllib.parse.urlparse(url).path))
        if path.startswith(root + os.sep) and os.path.isfile(path):
            return weasyprint.default_url_fetcher(url, timeout=timeout)
    refused.append(url)
    raise ValueError('not fetched: ' + url)


def render(document, base_url, attachments=()):
    zoom = float(options.get('zoom', 1))
    page = weasyprint.HTML(string=document, base_url=base_url, url_fetcher=fetcher)
    page.write_pdf(output, zoom=zoom, attachments=list(attachments))


def as_file_url(path):
    return 'file://' + urllib.parse.quote(os.path.realpath(path))


def html_page():
    with open(source, 'rb') as f:
        data = f.read()
    text = data.decode('utf-8', errors='replace')
    render(text, as_file_url(source))


def email_page():
    with open(source, 'rb') as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    esc = lambda v: html.escape(str(v or ''))
    keep = os.path.join(root, 'mail-parts')
    os.makedirs(keep, exist_ok=True)
    limit = float(options.get('maxAttachmentSizeMB', 10)) * 1024 * 1024
    inline = {}
    attached, listed = [], []
    for i, part in enumerate(msg.iter_attachments()):
        payload = part.get_payload(decode=True) or b''
        name = os.path.basename(part.get_filename() or 'attachment-%d' % (i + 1)) or 'attachment-%d' % (i + 1)
        cid = (part.get('Content-ID') or '').strip('<> ')
        if cid:
            inline[cid] = 'data:%s;base64,%s' % (part.get_content_type(), __import__('base64').b64encode(payload).decode())
        folder = os.path.join(keep, str(i))
        os.makedirs(folder)
        path = os.path.join(folder, name)
        with open(path, 'wb') as out:
            out.write(payload)
        fits = len(payload) <= limit
        listed.append((name, len(payload), fits))
        if fits and options.get('includeAttachments', True):
            attached.append(weasyprint.Attachment(url=as_file_url(path), url_fetcher=fetcher))
    rows = [('From', msg['From']), ('To', msg['To'])]
    if options.get('includeAllRecipients', False):
        rows += [('Cc', msg['Cc']), ('Bcc', msg['Bcc'])]
    rows += [('Date', msg['Date']), ('Subject', msg['Subject'])]
    head = ''.join('<tr><th>%s</th><td>%s</td></tr>' % (k, esc(v)) for k, v in rows if v)
    if listed:
        items = ''.join('<li>%s (%d bytes)%s</li>' % (esc(n), s, '' if fits or not options.get('includeAttachments', True)
                                                      else ' (too large to include)') for n, s, fits in listed)
        head += '<tr><th>Attachments</th><td><ul>%s</ul></td></tr>' % items
    header = ('<table class="mail-header" style="border-collapse:collapse;margin-bottom:1em;font-family:sans-serif;'
              'font-size:10pt">%s</table><hr/>' % head)
    body = msg.get_body(preferencelist=('html', 'plain'))
    if body is None:
        content = ''
    elif body.get_content_type() == 'text/html':
        content = body.get_content()
        content = re.sub(r'cid:([^"\\'\\s>)]+)', lambda m: inline.get(m.group(1), 'cid:' + m.group(1)), content)
    else:
        content = '<pre style="white-space:pre-wrap;font-family:sans-serif">%s</pre>' % esc(body.get_content())
    if re.search(r'<body[^>]*>', content, re.I):
        document = re.sub(r'(<body[^>]*>)', lambda m: m.group(1) + header, content, count=1, flags=re.I)
    else:
        document = '<html><head><meta charset="utf-8"><title>%s</title></head><body>%s%s</body></html>' % (
            esc(msg['Subject']), header, content)
    if options.get('downloadHtml', False):
        with open(output, 'w', encoding='utf-8') as out:
            out.write(document)
        return
    render(document, as_file_url(os.path.join(keep, 'message.html')), attached)


{'html': html_page, 'email': email_page}[mode]()
if refused:
    sys.stderr.write('refused %d resource(s)\\n' % len(refused))
""";

    private WebConvert() {}

    /** An HTML page, or a ZIP of a site (its index.html, else its first page), to PDF. */
    public static Result htmlToPdf(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Kinds.accepted(in, Kinds.WEB, "a web page");
        double zoom = zoom(form);
        Path page;
        Path root;
        if (in.extension().equals("zip")) {
            root = Archives.unzip(in, work);
            page = firstOf(root, List.of("html", "htm", "xhtml"), in);
        } else {
            root = work.newDir("web");
            page = root.resolve("page.html");
            Files.copy(in.path, page);
        }
        return Result.pdf(render("html", root, page, Map.of("zoom", zoom), ".pdf", in.name, work), Names.base(in.name) + ".pdf");
    }

    /** Markdown (or a ZIP holding it with its pictures) to PDF: pandoc writes the page, WeasyPrint prints it. */
    public static Result markdownToPdf(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        Kinds.accepted(in, Kinds.MARKDOWN, "a Markdown document");
        Programs.require("pandoc", "weasyprint");
        Path md;
        Path root;
        if (in.extension().equals("zip")) {
            root = Archives.unzip(in, work);
            md = firstOf(root, List.of("md", "markdown"), in);
        } else {
            root = work.newDir("web");
            md = root.resolve("page.md");
            Files.copy(in.path, md);
        }
        Path html = md.resolveSibling(".page-" + System.nanoTime() + ".html");
        Path log = work.newFile(".log");
        // --sandbox: pandoc itself reads nothing but its input and fetches nothing
        int rc = Proc.run(List.of("pandoc", "--sandbox", "-f", "markdown", "-t", "html5", "-s",
                "--metadata", "pagetitle=" + Names.base(in.name), "-o", html.toString(), md.toString()), log, work, "pandoc");
        if (rc != 0 || !Files.isRegularFile(html)) {
            throw ApiError.invalidFile(in.name, "pandoc could not read it: " + Proc.tail(log).trim(), List.of());
        }
        return Result.pdf(render("html", root, html, Map.of("zoom", zoom(form)), ".pdf", in.name, work), Names.base(in.name) + ".pdf");
    }

    /** An e-mail message (.eml) to PDF: its headers, its body, and its attachments embedded; or the page as HTML. */
    public static Result emlToPdf(Form form, Work work) throws IOException {
        Form.Upload in = form.singleFile();
        // An Outlook message is known by its content (an OLE2 compound file), whatever its name says; anything
        // else must be a plain-text message under a name the table lists.
        boolean outlook = OutlookMail.isCompoundFile(in.path);
        if (!outlook) Kinds.accepted(in, Kinds.MAIL, "an e-mail message");
        int maxMb = form.integer("maxAttachmentSizeMB", 10);
        if (maxMb < 1 || maxMb > 100) throw ApiError.badRequest("maxAttachmentSizeMB must be 1 to 100");
        boolean asHtml = form.bool("downloadHtml", false);
        Map<String, Object> options = Map.of(
                "includeAttachments", form.bool("includeAttachments", true),
                "maxAttachmentSizeMB", maxMb,
                "downloadHtml", asHtml,
                "includeAllRecipients", form.bool("includeAllRecipients", false));
        Path root = work.newDir("mail");
        Path msg = root.resolve("message.eml");
        Files.copy(outlook ? OutlookMail.toEml(in.path, in.name, work) : in.path, msg);
        Path out = render("email", root, msg, options, asHtml ? ".html" : ".pdf", in.name, work);
        return asHtml ? Result.file(out, Names.base(in.name) + ".html", "text/html; charset=utf-8")
                : Result.pdf(out, Names.base(in.name) + ".pdf");
    }

    private static double zoom(Form form) {
        double zoom = form.number("zoom", 1);
        if (zoom < 0.1 || zoom > 3) throw ApiError.badRequest("zoom must be 0.1 to 3");
        return zoom;
    }

    /** The page to print in an unpacked archive: an index page at the shallowest level, else the first match. */
    static Path firstOf(Path root, List<String> extensions, Form.Upload in) throws IOException {
        Path best = null;
        for (Path f : Archives.regularFiles(root)) {
            if (!extensions.contains(Names.extension(f.getFileName().toString()))) continue;
            boolean index = Names.base(f.getFileName().toString()).toLowerCase(Locale.ROOT).matches("index|readme");
            if (best == null) best = f;
            int depth = root.relativize(f).getNameCount(), bestDepth = root.relativize(best).getNameCount();
            boolean bestIndex = Names.base(best.getFileName().toString()).toLowerCase(Locale.ROOT).matches("index|readme");
            if (index && (!bestIndex || depth < bestDepth)) best = f;
        }
        if (best == null) {
            throw ApiError.invalidFile(in.name, "the archive holds no " + String.join(" or ", extensions) + " file", List.of());
        }
        return best;
    }

    private static Path render(String mode, Path root, Path source, Map<String, Object> options, String suffix, String name,
            Work work) throws IOException {
        Programs.require("weasyprint");
        String python = Programs.interpreterOf("weasyprint");
        if (python == null) {
            throw new ApiError(503, "dependency-missing", "WeasyPrint's Python could not be found, so this conversion is unavailable");
        }
        Path script = work.newFile(".py");
        Files.writeString(script, RENDER_SCRIPT, StandardCharsets.UTF_8);
        Path out = work.newFile(suffix);
        Path home = work.newDir("web-home");
        List<String> cmd = new ArrayList<>(List.of(python, "-I", script.toString(), mode, root.toString(), source.toString(),
                out.toString(), Json.write(options)));
        Path log = work.newFile(".log");
        int rc = Proc.run(cmd, Map.of("HOME", home.toString(), "XDG_CACHE_HOME", home.toString()), log, work, "WeasyPrint");
        if (rc != 0 || !Files.isRegularFile(out) || Files.size(out) == 0) {
            throw ApiError.invalidFile(name, "it could not be rendered: " + lastLine(Proc.tail(log)), List.of());
        }
        return out;
    }

    private static String lastLine(String log) {
        String[] lines = log.trim().split("\n");
        return lines.length == 0 ? "" : lines[lines.length - 1];
    }
}
