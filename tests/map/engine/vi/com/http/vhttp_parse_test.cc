// Request wire form, response parsing and gzip decoding, without a network.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/vi/com/http/VHttpGet.h"
#include "map/engine/dev/src/vi/com/http/VHttpPost.h"
#include "map/engine/dev/src/vi/com/http/VHttpResponse.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "tests/support/test_server.h"

using namespace _kestu_vi;

namespace {

// Asks for the size first, then reads at a growing offset until that many bytes have come. A
// result of zero or less ends the loop early, so a refused request gives a short string and not an
// endless loop.
std::string Wire(CVHttpRequestBase& r) {
  int n = r.GetRequestSize();
  std::string out(static_cast<size_t>(n), '\0');
  int got = 0;
  // Read in odd pieces so that segment boundaries are crossed.
  while (got < n) {
    int k = r.ReadRequestData(reinterpret_cast<unsigned char*>(out.data()) + got, got, 7);
    if (k <= 0) break;
    got += k;
  }
  out.resize(static_cast<size_t>(got));
  return out;
}

// Returns the decoded text and puts the decoder's verdict in ok. A failure gives an empty string,
// as an empty input stream may too, so callers must look at ok. The default cap is 64 MiB.
std::string Gunzip(const std::string& in, int* ok, unsigned cap = 1u << 26) {
  unsigned char* out = nullptr;
  unsigned len = 0;
  *ok = GZipDecompressLimited(reinterpret_cast<const unsigned char*>(in.data()), static_cast<unsigned>(in.size()),
                              &out, &len, cap);
  std::string s;
  if (out) {
    EXPECT_EQ(out[len], 0);
    s.assign(reinterpret_cast<char*>(out), len);
  }
  CVMem::Deallocate(out);
  return s;
}

// Holds a parser, the result of its last Feed and the body read from it. The body is only ever
// appended to, so each answer needs a fresh object.
struct Parsed {
  int result = 0;
  CVHttpResponse r;
  std::string body;
};

// Feeds an answer whole or one byte at a time, the second to put a split at every possible place.
// Bytewise feeding stops at the first negative result, so that result is the one kept. The body is
// read only after all feeding, so the response has to hold it until then.
void Parse(Parsed& p, const std::string& bytes, bool byteByByte) {
  p.r.Reset();
  if (byteByByte) {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      p.result = p.r.Feed(&b, 1);
      if (p.result < 0) break;
    }
  } else {
    p.result = p.r.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  }
  unsigned char buf[4096];
  int n;
  while ((n = p.r.ReadBody(buf, sizeof buf)) > 0) p.body.append(reinterpret_cast<char*>(buf), n);
}

}  // namespace

TEST(VHttpRequest, UrlsGiveHostPortPathAndHostHeader) {
  // hostHeader carries the port only when it differs from the scheme's default: 443 is left out
  // for https, 8443 is kept. A space, CR or LF in the path is percent-encoded, so "a b\r\nX: y"
  // becomes "a%20b%0D%0AX:%20y" and stays within the request line.
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* path;
    const char* hostHeader;
    int secure;
  } cases[] = {
      {"http://example.org", "example.org", 80, "/", "example.org", 0},
      {"http://example.org:8080/a?b=1", "example.org", 8080, "/a?b=1", "example.org:8080", 0},
      {"example.org/x", "example.org", 80, "/x", "example.org", 0},
      {"https://example.org/s", "example.org", 443, "/s", "example.org", 1},
      {"https://example.org:8443/s", "example.org", 8443, "/s", "example.org:8443", 1},
      {"http://h/a b\r\nX: y", "h", 80, "/a%20b%0D%0AX:%20y", "h", 0},
      // User info never names the host; scheme letters in any case; no fragment.
      {"http://evil.example@good.example/x", "good.example", 80, "/x", "good.example", 0},
      {"https://u:p@w@good.example:8443/x", "good.example", 8443, "/x", "good.example:8443", 1},
      {"HTTPS://Good.Example/x#frag", "Good.Example", 443, "/x", "Good.Example", 1},
      {"localhost:8080/x?y", "localhost", 8080, "/x?y", "localhost:8080", 0},
      {"http://h?q=1", "h", 80, "/?q=1", "h", 0},
  };
  for (auto& c : cases) {
    CVHttpGet get;
    get.SetUrl(CVString(c.url));
    EXPECT_EQ(get.GetHost().Compare(c.host), 0) << c.url;
    EXPECT_EQ(get.GetPort(), c.port) << c.url;
    EXPECT_EQ(get.GetPath().Compare(c.path), 0) << c.url;
    CVString host;
    // Nothing here sets Host; SetUrl alone has to provide it.
    ASSERT_TRUE(get.GetHeader(CVString("Host"), host));
    EXPECT_EQ(host.Compare(c.hostHeader), 0) << c.url;
    EXPECT_EQ(get.IsSecure(), c.secure) << c.url;
    EXPECT_EQ(get.IsUrlValid(), 1) << c.url;
  }
  // Only http and https, with a host and a port that exists.
  for (const char* bad : {"ftp://h/x", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@h", "http:h/x",
                          "http://", "http://u@/x", "http://h:0/", "http://h:65536/", "http://h:8a/", "http://[::1]/",
                          "http://h\x01/", ""}) {
    CVHttpGet get;
    get.SetUrl(CVString(bad));
    // A URL that does not parse must also block sending, so both checks are made on the same
    // object.
    EXPECT_EQ(get.IsUrlValid(), 0) << bad;
    EXPECT_EQ(get.CheckSendable(), 0) << bad;
  }
}

TEST(VHttpRequest, RedirectTargetsAndCleartextPolicy) {
  // A relative location is resolved against the base: "r" replaces the last segment and drops the
  // query, so /p/q?x gives /p/r, while "?y" keeps /p/q and replaces only the query.
  // "//b.example/r" takes just the scheme from the base.
  struct Case {
    const char* base;
    const char* location;
    const char* target;  // null: refused
  } cases[] = {
      {"http://a.example/p/q?x", "http://b.example/r", "http://b.example/r"},
      {"http://a.example/p/q?x", "https://b.example/r", "https://b.example/r"},
      {"https://a.example:8443/p/q", "/r?s", "https://a.example:8443/r?s"},
      {"https://a.example/p/q", "//b.example/r", "https://b.example/r"},
      {"http://a.example/p/q?x", "r", "http://a.example/p/r"},
      {"http://a.example/p/q?x", "?y", "http://a.example/p/q?y"},
      {"https://a.example/p", "http://b.example/r", nullptr},  // no downgrade
      {"https://a.example/p", "HTTP://a.example/p", nullptr},
      {"http://a.example/p", "ftp://b.example/r", nullptr},
      {"http://a.example/p", "javascript:alert(1)", nullptr},
      {"http://a.example/p", "http://", nullptr},
      {"http://a.example/p", "", nullptr},
  };
  for (auto& c : cases) {
    std::string out;
    bool ok = VHttpResolveRedirect(c.base, c.location, &out);
    EXPECT_EQ(ok, c.target != nullptr) << c.base << " " << c.location;
    if (ok && c.target) {
      EXPECT_EQ(out, c.target) << c.base << " " << c.location;
    }
  }
  using platform::foundation::Settings;
  using platform::foundation::Value;
  // The odd spacing and capitals are deliberate input: entries have to be trimmed and compared
  // without regard to case for "maps.example" to match.
  Settings::override("MAP_CLEARTEXT_HOSTS", Value(std::string(" Maps.Example , 10.0.0.7")));
  struct Host {
    const char* host;
    bool secure;
    bool allowed;
  } hosts[] = {
      {"127.0.0.1", false, true}, {"127.4.5.6", false, true}, {"LocalHost", false, true},
      {"maps.example", false, true}, {"10.0.0.7", false, true}, {"other.example", true, true},
      {"other.example", false, false}, {"127.0.0.1.evil.example", false, false}, {"maps.example.evil", false, false},
      {"10.0.0.70", false, false}, {"", false, false},
  };
  for (auto& h : hosts) EXPECT_EQ(VHttpCleartextAllowed(h.host, h.secure), h.allowed) << h.host;
  Settings::removeOverride("MAP_CLEARTEXT_HOSTS");
  // The same host passed a moment ago, so the setting has to be looked up again on each call and
  // not remembered from the first.
  EXPECT_FALSE(VHttpCleartextAllowed("maps.example", false));
}

TEST(VHttpRequest, GetWireFormAndRangeInQuery) {
  CVHttpGet get;
  get.SetUrl(CVString("http://127.0.0.1:81/p?a=1"));
  get.SetHeader(CVString("Range"), CVString("bytes=0-9"));
  EXPECT_EQ(Wire(get),
            "GET /p?a=1 HTTP/1.1\r\nHost: 127.0.0.1:81\r\nUser-Agent: RiveziZuv\r\nRange: bytes=0-9\r\n\r\n");
  // "?" unless the path holds "&", even when it already holds "?".
  get.m_bRangeInQuery = 1;
  // The header is set again after the flag is switched on. The range now goes into the request
  // line, with its "=" written as %3D.
  get.SetHeader(CVString("Range"), CVString("bytes=0-9"));
  // The first 37 characters are exactly the request line, up to and including HTTP/1.1.
  EXPECT_EQ(Wire(get).substr(0, 37), "GET /p?a=1?Range=bytes%3D0-9 HTTP/1.1");
  CVHttpGet amp;
  amp.SetUrl(CVString("http://h/p?a=1&b=2"));
  amp.m_bRangeInQuery = 1;
  amp.SetHeader(CVString("Range"), CVString("bytes=5-6"));
  EXPECT_EQ(Wire(amp).substr(0, 37), "GET /p?a=1&b=2&Range=bytes%3D5-6 HTTP");
  unsigned char b[4];
  // A null buffer or a negative offset is an error, -1, while an offset past the end is simply the
  // end, 0. Wire stops on either.
  EXPECT_EQ(get.ReadRequestData(nullptr, 0, 4), -1);
  EXPECT_EQ(get.ReadRequestData(b, -1, 4), -1);
  EXPECT_EQ(get.ReadRequestData(b, 10000, 4), 0);
}

TEST(VHttpRequest, FormAndMultipartBodies) {
  CVHttpPost form;
  form.SetUrl(CVString("http://h/f"));
  form.AddField(CVString("a"), CVString("1"));
  form.AddField(CVString("q"), CVString("a b&admin=1"));
  form.AddField(CVString("k=v"), CVString("50%~_.-"));
  // Names and values are encoded one by one, so the "&" and "=" inside "a b&admin=1" become %26
  // and %3D and cannot start a second field. Space becomes %20, not "+", and ~ _ . - stay as they
  // are. Content-Length counts the encoded form, 39 bytes here.
  std::string formBody = "a=1&q=a%20b%26admin%3D1&k%3Dv=50%25~_.-";
  EXPECT_EQ(Wire(form),
            "POST /f HTTP/1.1\r\nHost: h\r\nUser-Agent: RiveziZuv\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(formBody.size()) +
                "\r\n\r\n" + formBody);
  // A form may hold any name; a multipart body refuses names that would
  // leave their quotes or header line.
  CVHttpPost quoted;
  quoted.SetUrl(CVString("https://h/f"));
  quoted.AddField(CVString("a\"b"), CVString("1"));
  EXPECT_EQ(quoted.CheckSendable(), 1);

  // The boundary is a fixed string. In the body each use has two more dashes in front, and the
  // closing one has two behind as well, with no line end after it.
  const std::string B = "-----------------------------98684676334";
  ASSERT_EQ(B.size(), 40u);
  CVHttpPost bytes;
  bytes.SetUrl(CVString("http://h/u"));
  // The zero in the middle shows that part data goes by its length and is not cut like a C string.
  // The expected body is built with an explicit length for the same reason.
  const unsigned char data[] = {'D', 0, 'T'};
  ASSERT_TRUE(bytes.AddData(CVString("blob"), data, 3));
  std::string body = "--" + B + "\r\nContent-Disposition: form-data; name=\"blob\"\r\n\r\n" + std::string("D\0T", 3) +
                     "\r\n--" + B + "--";
  EXPECT_EQ(Wire(bytes), "POST /u HTTP/1.1\r\nHost: h\r\nUser-Agent: RiveziZuv\r\nContent-Type: multipart/form-data; "
                         "boundary=" + B + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);

  std::filesystem::create_directories(platform::foundation::Sandbox::tmpPath());
  std::string path = platform::foundation::Sandbox::tmpDir() + "up.txt";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // AddFile needs the content.
  std::ofstream(path) << "file!";
  CVHttpPost mixed;
  mixed.SetUrl(CVString("http://h/m"));
  mixed.AddField(CVString("k"), CVString("v"));
  std::string winPath = path;
  for (char& c : winPath)
    if (c == '/') c = '\\';
  // A file that cannot be opened must leave no part behind; the body expected below holds only the
  // field and up.txt.
  EXPECT_FALSE(mixed.AddFile(CVString("f"), CVString("/no/such/file"), CVString("text/plain")));
  ASSERT_TRUE(mixed.AddFile(CVString("f"), CVString(path.c_str()), CVString("text/plain")));
  std::string wire = Wire(mixed);
  // Fields come before parts, and a file part names only the last piece of its path, never the
  // folder.
  std::string expect = "--" + B + "\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--" + B +
                       "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"up.txt\"\r\nContent-Type: "
                       "text/plain\r\n\r\nfile!\r\n--" + B + "--";
  ASSERT_GE(wire.size(), expect.size());
  // Only the tail is compared, since the body ends the request; the length header is checked
  // separately.
  EXPECT_EQ(wire.substr(wire.size() - expect.size()), expect);
  EXPECT_NE(wire.find("Content-Length: " + std::to_string(expect.size()) + "\r\n"), std::string::npos);
  // Backslashes count as folder separators in the file name.
  CVHttpPost back;
  back.SetUrl(CVString("http://h/m"));
  (void)winPath;
  back.AddData(CVString("x"), data, 1);
  // The byte part is turned into a file part by hand, so a path with backslashes can be tried
  // without such a file on disk. BuildBody then makes the part header from that path.
  back.m_parts.Items()[0].second.isFile = true;
  back.m_parts.Items()[0].second.path = CVString("C:\\dir\\name.bin");
  back.BuildBody();
  EXPECT_NE(back.m_parts.Items()[0].second.header.find("filename=\"name.bin\""), std::string::npos);

  bytes.SetUrl(CVString("https://h/u"));
  EXPECT_EQ(bytes.CheckSendable(), 1);
  // Each row spoils one value: a quote or a line end in the field name, part name, file name or
  // content type. The type is applied only to rows with a file.
  struct Bad {
    const char* field;
    const char* part;
    const char* file;  // path of a file part, or null for a byte part
    const char* type;
  } bad[] = {
      {"k\"", "p", nullptr, ""},     {"k", "p\r\nX-Evil: 1", nullptr, ""}, {"k", "p\n", nullptr, ""},
      {"k", "p", "C:\\dir\\a\".bin", "text/plain"}, {"k", "p", "/tmp/a\r\nb", "text/plain"},
      {"k", "p", "/tmp/a.bin", "text/plain\r\nX-Evil: 1"},
  };
  for (auto& b : bad) {
    CVHttpPost post;
    post.SetUrl(CVString("https://h/m"));
    post.AddField(CVString(b.field), CVString("v"));
    // Adding a part makes the body multipart, which is why the name k" is refused here although
    // a"b could be sent as a form above.
    post.AddData(CVString(b.part), data, 1);
    if (b.file) {
      post.m_parts.Items()[0].second.isFile = true;
      post.m_parts.Items()[0].second.path = CVString(b.file);
      post.m_parts.Items()[0].second.contentType = CVString(b.type);
    }
    EXPECT_EQ(post.CheckSendable(), 0) << b.field << " " << b.part;
    unsigned char buf[64];
    // Refusal has to hold on the read path too: a caller that skips CheckSendable gets -1 and no
    // bytes.
    EXPECT_EQ(post.ReadRequestData(buf, 0, sizeof buf), -1) << b.field << " " << b.part;
  }
}

TEST(VHttpResponse, StatusHeadersAndLengths) {
  for (bool bytewise : {false, true}) {
    Parsed p;
    // The range, 100 to 199 of 1000, does not agree with a length of 5. Both are reported as sent,
    // and the length alone decides when the body ends.
    Parse(p, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Range: bytes 100-199/1000\r\n\r\nhello", bytewise);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.r.GetStatus(), 200);
    EXPECT_EQ(p.r.GetContentLength(), 5);
    EXPECT_EQ(p.r.GetRangeFirst(), 100);
    EXPECT_EQ(p.r.GetRangeLast(), 199);
    EXPECT_EQ(p.r.GetRangeTotal(), 1000);
    EXPECT_TRUE(p.r.IsComplete());
    EXPECT_EQ(p.body, "hello");
  }
  // A status that is missing, not a number or too large for the type reads as 404. A missing
  // reason phrase does no harm.
  struct Case {
    const char* head;
    int status;
  } statuses[] = {{"HTTP/1.1 200\r\n", 200}, {"HTTP/1.1 302 Found\r\n", 302}, {"HTTP/1.1 abc x\r\n", 404},
                  {"HTTP/1.1\r\n", 404}, {"HTTP/1.1 99999999999999999 x\r\n", 404}};
  for (auto& c : statuses) {
    Parsed p;
    Parse(p, std::string(c.head) + "Content-Length: 0\r\n\r\n", false);
    EXPECT_EQ(p.r.GetStatus(), c.status) << c.head;
  }
  Parsed h;
  // There is no space after "Location:", and the lookup below uses capitals; neither may matter.
  Parse(h, "HTTP/1.1 200 OK\r\nLocation:http://x/\r\nContent-Encoding: gzip\r\nContent-Length: 0\r\n\r\n", false);
  CVString name("LOCATION"), value;
  ASSERT_TRUE(h.r.GetHeader(name, value));
  EXPECT_EQ(value.Compare("http://x/"), 0);
  EXPECT_TRUE(h.r.IsGzip());
  Parsed bad;
  Parse(bad, "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", false);
  // This -5 is Feed's error result; that the length sent is also -5 is chance.
  EXPECT_EQ(bad.result, -5);
}

TEST(VHttpResponse, BytesPastTheLengthAreNoPartOfTheBody) {
  for (bool bytewise : {false, true}) {
    Parsed empty;
    // The extra X is dropped without an error. Fed bytewise, it arrives in a Feed call of its own
    // after the answer is complete, and that call must still return 0.
    Parse(empty, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nX", bytewise);
    EXPECT_EQ(empty.result, 0);
    EXPECT_TRUE(empty.r.IsComplete());
    EXPECT_EQ(empty.body, "");
    Parsed two;
    Parse(two, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabXYZ", bytewise);
    EXPECT_EQ(two.result, 0);
    EXPECT_EQ(two.body, "ab");
  }
}

TEST(VHttpResponse, BodyWithoutLengthRunsToClose) {
  Parsed p;
  Parse(p, "HTTP/1.1 200 OK\r\n\r\nfirst", false);
  // With neither a length nor chunks, only the peer's close can end the body, so the answer stays
  // open however much has arrived.
  EXPECT_FALSE(p.r.IsComplete());
  const unsigned char more[] = {' ', 'l', 'a', 's', 't'};
  EXPECT_EQ(p.r.Feed(more, 5), 0);
  EXPECT_TRUE(p.r.IsCloseDelimited());
  // Closing must not throw away bytes still buffered: " last" is read only after this call.
  p.r.SetPeerClosed();
  EXPECT_TRUE(p.r.IsComplete());
  unsigned char buf[32];
  int n = p.r.ReadBody(buf, sizeof buf);
  EXPECT_EQ(p.body + std::string(reinterpret_cast<char*>(buf), n), "first last");
  Parsed empty;
  // A 204 has no body, so it is complete at the blank line without waiting for a close.
  Parse(empty, "HTTP/1.1 204 No Content\r\n\r\n", false);
  EXPECT_TRUE(empty.r.IsComplete());
}

TEST(VHttpResponse, ChunkedBodies) {
  for (bool bytewise : {false, true}) {
    Parsed p;
    // Chunk sizes are hexadecimal and an extension after ";" is ignored: "A;x=1" announces 10
    // bytes, which makes 15 with the first chunk.
    Parse(p, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nA;x=1\r\n0123456789\r\n0\r\n\r\n",
          bytewise);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.r.GetChunkState(), 8);
    EXPECT_TRUE(p.r.IsComplete());
    EXPECT_EQ(p.body, "hello0123456789");
  }
  // Error 1 is a size that is too large: 80000000 hex is 2147483648, one more than a signed 32-bit
  // int holds. Error 2 is a size line that does not start with a digit, and error 3 is data not
  // followed by its line end, as with the X after "ab".
  struct Bad {
    const char* body;
    int error;
  } bad[] = {{"12345678901234567\r\n", 1}, {"FFFFFFFFFFFFFFFF\r\n", 1}, {"80000000\r\n", 1},
             {"\r\n", 2}, {"-5\r\n", 2}, {"2\r\nabX", 3}};
  for (auto& b : bad) {
    Parsed p;
    Parse(p, std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + b.body, false);
    EXPECT_EQ(p.result, -5) << b.body;
    EXPECT_EQ(p.r.GetChunkError(), b.error) << b.body;
  }
}

TEST(VHttpResponse, AnswersOverTheCapFail) {
  // With a cap of 100 each of the three body forms goes one byte over. A declared length of 101
  // fails on the headers alone, chunk size 65 is hexadecimal for 101 and fails before its data,
  // and a body without a length fails on the bytes received.
  platform::foundation::Settings::override("MAP_HTTP_MAX_ANSWER_BYTES", platform::foundation::Value(int64_t(100)));
  Parsed big;
  Parse(big, "HTTP/1.1 200 OK\r\nContent-Length: 101\r\n\r\n", false);
  EXPECT_EQ(big.result, -5);
  Parsed chunk;
  Parse(chunk, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n65\r\n", false);
  EXPECT_EQ(chunk.result, -5);
  Parsed open;
  Parse(open, "HTTP/1.1 200 OK\r\n\r\n" + std::string(101, 'x'), false);
  EXPECT_EQ(open.result, -5);
  // The override would otherwise stay in force for tests that run later in the same process.
  platform::foundation::Settings::removeOverride("MAP_HTTP_MAX_ANSWER_BYTES");
}

TEST(VGzip, DecodesMembersPassesPlainBytesAndRejectsDamage) {
  int ok = 0;
  EXPECT_EQ(Gunzip(fqtest::gzipBytes("abc"), &ok), "abc");
  EXPECT_EQ(ok, 1);
  // Members placed one after another decode to their joined text.
  EXPECT_EQ(Gunzip(fqtest::gzipBytes("one ") + fqtest::gzipBytes("two"), &ok), "one two");
  EXPECT_EQ(ok, 1);
  // Input without the gzip signature is handed back unchanged and counts as success.
  EXPECT_EQ(Gunzip("plain text", &ok), "plain text");
  EXPECT_EQ(ok, 1);
  std::string crc = fqtest::gzipBytes("abc");
  // A member ends with a four-byte CRC and a four-byte length, so the eighth byte from the end is
  // the first of the CRC. One flipped bit must fail the whole decode and give no text.
  crc[crc.size() - 8] ^= 1;
  EXPECT_EQ(Gunzip(crc, &ok), "");
  EXPECT_EQ(ok, 0);
  std::string cut = fqtest::gzipBytes(std::string(5000, 'q'));
  // Twelve bytes are the eight of the trailer and four of compressed data, so the stream itself
  // breaks off.
  Gunzip(cut.substr(0, cut.size() - 12), &ok);
  EXPECT_EQ(ok, 0);
  std::string bomb = fqtest::gzipBytes(std::string(100000, 'z'));
  // Output over the cap is a failure, not a shortened result. The cap is inclusive: 100000 bytes
  // fit a cap of 100000.
  Gunzip(bomb, &ok, 50000);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(Gunzip(bomb, &ok, 100000).size(), 100000u);
  // Optional header fields are skipped; reserved flags and other methods fail.
  std::string plainHeader = fqtest::gzipBytes("abc");
  // With no flags set the compressed data starts right after the ten fixed header bytes, which is
  // what makes inserting at offset 10 correct below.
  ASSERT_EQ(plainHeader[3], 0);
  // The first row sets four flags, so its extra bytes are a two-byte little-endian length of 3
  // with "xyz", a name and a comment that each end in zero, and two bytes of header checksum. The
  // strings are built with explicit lengths to keep their zeros. 0x20 is a reserved flag, and 8 is
  // the one method accepted.
  struct Header {
    int flags;
    int method;
    std::string extra;  // the optional fields, in their order
    int ok;
  } headers[] = {
      {0x04 | 0x08 | 0x10 | 0x02, 8, std::string("\x03\x00xyz", 5) + std::string("n.txt\0c\0\x00\x00", 10), 1},
      {0x08, 8, std::string("name\0", 5), 1},
      {0x20, 8, "", 0},
      {0, 7, "", 0},
      {0x08, 8, "unterminated", 0},
  };
  for (auto& h : headers) {
    std::string g = plainHeader;
    g[2] = static_cast<char>(h.method);
    g[3] = static_cast<char>(h.flags);
    if (h.extra == "unterminated") {
      // The compressed data is dropped here, since a zero byte in it could be taken for the end of
      // the name.
      g = g.substr(0, 10) + "unterminated";
    } else {
      g.insert(10, h.extra);
    }
    std::string text = Gunzip(g, &ok);
    EXPECT_EQ(ok, h.ok) << h.flags << " " << h.method;
    if (h.ok) {
      EXPECT_EQ(text, "abc");
    }
  }
  // Starting from a non-null pointer shows that the decoder itself clears the output when the
  // input is null; a caller may then test the pointer after a failure.
  unsigned char* out = reinterpret_cast<unsigned char*>(1);
  unsigned len = 7;
  EXPECT_EQ(GZipDecompress(nullptr, 3, &out, &len), 0);
  EXPECT_EQ(out, nullptr);
}
