// Password sign-in, browser sign-in and the loopback relay, through the command channel
// against the stand-ins in tests/stand-ins/identity.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "src/commands/auth/login.hpp"
#include "src/commands/backend/launch.hpp"
#include "src/commands/backend/output.hpp"
#include "src/commands/backend/state.hpp"
#include "src/commands/backend/stop.hpp"
#include "src/commands/auth/oauth.hpp"
#include "src/commands/local_proxy/local_proxy.hpp"
#include "src/utils/http_client.hpp"
#include "tests/stand-ins/identity/identity_stand_in.hpp"
#include "tests/support/connection_fixture.hpp"

namespace ludrin {
namespace {

using velun::json;
namespace fs = std::filesystem;
using testing::App;

// Each test gets its own App on the TempRoot folder. The browser opener and the callback wait are
// set through free functions, not through the App, so a value set in one test would still hold in
// the next one if TearDown did not put it back.
class SignIn : public testing::TempRoot {
 protected:
  void SetUp() override {
    TempRoot::SetUp();
    // The App is built on the base class's data, so TempRoot::SetUp has to come first.
    app = std::make_unique<App>(data);
  }
  void TearDown() override {
    // The App goes before TempRoot::TearDown, since it was built on that folder. The opener is
    // dropped as well: tests install lambdas that refer to locals of the test body, and those
    // locals are already gone when TearDown runs.
    app.reset();
    auth::set_browser_opener({});
    auth::set_callback_wait(std::chrono::seconds(120));
    TempRoot::TearDown();
  }
  std::unique_ptr<App> app;
};

// ---------------------------------------------------------------- password sign-in

json login_args(const std::string& server, const std::string& user, const std::string& password,
                const std::string& saas = "https://id.example.test") {
  return {{"serverUrl", server}, {"username", user},       {"password", password},
          {"supabaseKey", "anon-key"}, {"saasServerUrl", saas}};
}

TEST_F(SignIn, SelfHostedPasswordSecondFactorAndRefusals) {
  stand_ins::SelfHostedServer server;
  const auto base = server.origin() + "//";
  EXPECT_EQ(app->text("login", login_args(base, "alice", "secret")),
            R"({"token":"self-token-alice","username":"alice","email":"alice@example.test","refresh_token":null})");
  EXPECT_EQ(app->text("login", login_args(base, "alice", "wrong")), "error: Invalid username or password");
  EXPECT_EQ(app->text("login", login_args(base, "bob", "secret")), "error: mfa_required");
  // The code is taken as json and not as a string so that an explicit null can be sent too.
  auto with_code = [&](json code) {
    auto args = login_args(base, "bob", "secret");
    args["mfaCode"] = code;
    return app->text("login", args);
  };
  EXPECT_EQ(with_code("000000"), "error: invalid_mfa_code");
  // The no-break space, the space and the tab around the digits are trimmed, so the server sees
  // 123456.
  EXPECT_EQ(with_code("\u00a0 123456\t"), R"({"token":"self-token-bob","username":"bob","email":"bob@example.test","refresh_token":null})");
  EXPECT_EQ(with_code(nullptr), "error: mfa_required");
  // A code that is blank after trimming counts as no code at all. The answer is therefore
  // mfa_required and not invalid_mfa_code.
  EXPECT_EQ(with_code("  "), "error: mfa_required");
  // The server's own thread fills bodies, so reading it here needs the lock.
  std::lock_guard lock(server.mutex);
  EXPECT_EQ(server.bodies.back(), R"({"username":"bob","password":"secret"})") << "a blank code is not sent";
}

TEST_F(SignIn, HostedPasswordChosenByNormalisedOrigin) {
  stand_ins::IdentityService service;
  const auto origin = service.origin();
  // The refresh token shows which route was taken: the self-hosted answers in the test above carry
  // null there.
  const std::string ok =
      R"({"token":"hosted-token","username":"Carol C","email":"carol@example.test","refresh_token":"hosted-refresh"})";
  EXPECT_EQ(app->text("login", login_args(origin + "///", "carol@example.test", "secret", origin)), ok);
  // Same origin written with capitals and the default port spelled out.
  auto upper = "HTTP://127.0.0.1:" + std::to_string(service.port());
  // Here the slash is on the saas side, so both addresses have to be normalised before they are
  // compared, not just the server's.
  EXPECT_EQ(app->text("login", login_args(upper, "carol@example.test", "secret", origin + "/")), ok);
  EXPECT_EQ(app->text("login", login_args(origin, "carol@example.test", "nope", origin)),
            "error: Invalid username or password");
}

TEST_F(SignIn, SendFailuresAndTransportRules) {
  // Nothing listens on a port just released.
  int port;
  {
    stand_ins::Server s;
    s.start();
    port = s.port();
  }
  const auto closed = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(app->text("login", login_args(closed, "a", "b")),
            "error: Connection refused: Server is not reachable at " + closed +
                "/api/v1/auth/login. Check if the server is running and the URL is correct.");
  // Plain http to anything but loopback is refused before any connection.
  auto text = app->text("login", login_args("http://192.0.2.1", "a", "b"));
  EXPECT_TRUE(text.starts_with("error: Network error: builder error: plain http")) << text;
  // A redirect is an answer, not an invitation to post the password elsewhere.
  stand_ins::SelfHostedServer real;
  // Status 307 asks a client to repeat the same method and body at the new address. A client that
  // followed it would therefore post the password to the real server, where bodies would show it.
  stand_ins::Server forwarder;
  forwarder.server.Post("/api/v1/auth/login", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(real.origin() + "/api/v1/auth/login", 307);
  });
  forwarder.start();
  EXPECT_EQ(app->text("login", login_args(forwarder.origin(), "alice", "secret")),
            "error: Login failed: 307 Temporary Redirect");
  {
    std::lock_guard lock(real.mutex);
    EXPECT_TRUE(real.bodies.empty());
  }
  // With both addresses empty the two sides compare equal, so the hosted wording appears. The
  // empty address then fails while the request is being built.
  text = app->text("login", login_args("", "a", "b", ""));
  EXPECT_TRUE(text.starts_with("error: Network error connecting to Supabase: builder error:")) << text;
}

// A self-hosted server with a self-signed certificate: the certificate is checked like any other.
TEST_F(SignIn, SelfSignedCertificatesAreVerifiedForSelfHostedServersToo) {
  if (!fs::exists("/usr/bin/openssl")) GTEST_SKIP() << "no openssl program to make a certificate";
  const auto cert = root / "cert.pem", key = root / "key.pem";
  const std::string make = "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout " + key.string() + " -out " + cert.string() +
                           " > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  ASSERT_TRUE(tls.is_valid());
  bool reached = false;
  tls.Post("/api/v1/auth/login", [&](const httplib::Request&, httplib::Response& res) {
    reached = true;
    res.set_content(R"({"user":{"username":"alice"},"session":{"access_token":"t"}})", "application/json");
  });
  // Binding happens on this thread, so the port is known before the serving thread starts and can
  // go straight into the address.
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serve([&] { tls.listen_after_bind(); });
  const auto base = "https://127.0.0.1:" + std::to_string(port);
  auto text = app->text("login", login_args(base, "alice", "secret"));
  EXPECT_TRUE(text.starts_with("error: TLS/SSL connection error: This usually means the server has certificate issues."))
      << text;
  // The text tells what the app does: it never claims that self-signed certificates pass.
  EXPECT_NE(text.find("accepts only certificates that this computer trusts"), std::string::npos) << text;
  EXPECT_EQ(text.find("accepts self-signed"), std::string::npos) << text;
  // Passing the same address as the saas server switches to the hosted route. It must refuse the
  // certificate as well, with its own wording.
  text = app->text("login", login_args(base, "alice", "secret", base));
  EXPECT_TRUE(text.starts_with("error: Network error connecting to Supabase: ")) << text;
  EXPECT_FALSE(reached) << "credentials went to an unverified server";
  // Stopping makes listen_after_bind return, so the join can finish. A std::thread destroyed while
  // still joinable would end the whole program.
  tls.stop();
  serve.join();
}

TEST(SignInTexts, SendFailureTables) {
  const std::string url = "https://h/api/v1/auth/login";
  struct Case {
    std::string error, self_hosted_prefix, hosted_prefix;
  };
  // Each row gives one transport error and the start of the text for both routes. The first row
  // mentions SSL as well as a handshake failure and must land in the version group, not in the
  // general TLS group of the third row. The second row has capitals in Protocol Version and must
  // still be recognised. On the hosted side, the rows outside the version group share one general
  // prefix.
  const std::vector<Case> cases = {
      {"SSL connect error: handshake failure", "TLS version not supported: The server appears",
       "TLS version not supported: The Supabase server"},
      {"received alert: Protocol Version", "TLS version not supported: The server appears",
       "TLS version not supported: The Supabase server"},
      {"SSL peer certificate was not OK: self-signed certificate", "TLS/SSL connection error:",
       "Network error connecting to Supabase:"},
      {"Couldn't connect to server: Connection refused", "Connection refused: Server is not reachable at " + url,
       "Network error connecting to Supabase:"},
      {"Timeout was reached", "Connection timeout: Server at " + url, "Network error connecting to Supabase:"},
      {"Couldn't resolve host name", "DNS resolution failed:", "Network error connecting to Supabase:"},
      {"Something else", "Network error: Something else", "Network error connecting to Supabase: Something else"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(auth::self_hosted_send_error(c.error, url).starts_with(c.self_hosted_prefix)) << c.error;
    EXPECT_TRUE(auth::hosted_send_error(c.error).starts_with(c.hosted_prefix)) << c.error;
    // The hosted text ends in the raw error in every row, so the cause stays readable even behind
    // the general prefix.
    EXPECT_TRUE(auth::hosted_send_error(c.error).ends_with(c.error)) << c.error;
  }
  // Trimming works on the ends alone. The ideographic space, the paragraph separator and the
  // newline go, while the space between 12 and 34 stays.
  EXPECT_EQ(auth::trim_unicode_space("\u3000 12 34\u2029\n"), "12 34");
  EXPECT_EQ(auth::trim_unicode_space(" \u00a0"), "");
  // The host is compared without regard to case, and 443 equals a missing port because it is the
  // default for https. Another port or another scheme makes a different origin, as the next two
  // checks show.
  EXPECT_TRUE(auth::is_hosted_service("https://ID.example.test:443/", "https://id.example.test"));
  EXPECT_FALSE(auth::is_hosted_service("https://id.example.test:8443", "https://id.example.test"));
  EXPECT_FALSE(auth::is_hosted_service("http://id.example.test", "https://id.example.test"));
  // An empty address and a lone slash count as the same, which is why a login with both addresses
  // empty takes the hosted route.
  EXPECT_TRUE(auth::is_hosted_service("", "/"));
}

// ---------------------------------------------------------------- browser sign-in

TEST(SignInTexts, CallbackParsingAndPages) {
  const std::string s = "?state=S&";
  // Folds the two possible results into one string. The "code:" prefix keeps a returned code apart
  // from an error text, so an empty code shows as "code:" and cannot be mistaken for a failure.
  auto parse = [](const std::string& url) -> std::string {
    auto r = auth::parse_oauth_callback(url, "S");
    if (auto* d = std::get_if<auth::OAuthCallbackData>(&r)) return "code:" + d->code;
    return std::get<std::string>(r);
  };
  // When code is given twice, the last value wins: a then b yields b.
  EXPECT_EQ(parse("http://127.0.0.1/callback" + s + "code=a&x=1&code=b"), "code:b");
  EXPECT_EQ(parse("http://127.0.0.1/callback" + s + "code="), "code:");
  // An error beats a code in the same address, and the plus signs of the description are decoded
  // to spaces.
  EXPECT_EQ(parse("http://127.0.0.1/callback" + s + "code=a&error=denied&error_description=user+said+no"),
            "OAuth authentication failed: denied - user said no");
  EXPECT_EQ(parse("http://127.0.0.1/callback" + s + "error=x"), "OAuth authentication failed: x");
  EXPECT_EQ(parse("http://127.0.0.1/callback" + s), "No authorization code or error found in OAuth callback");
  // The state is compared before the code is used, so a valid code with state T, or with no state
  // at all, is refused.
  EXPECT_EQ(parse("http://127.0.0.1/callback?state=T&code=a"), "OAuth callback state mismatch");
  EXPECT_EQ(parse("http://127.0.0.1/callback?code=a"), "OAuth callback state mismatch");
  // Port 99999 is above the highest port, 65535, so the address does not parse and the state is
  // not reached.
  EXPECT_TRUE(parse("http://127.0.0.1:99999/callback").starts_with("Failed to parse callback URL: "));

  // Each marker in the page is filled, not just the first. The text is escaped because it is
  // placed in HTML and part of it can come from the callback address.
  EXPECT_EQ(auth::error_page("<p>{error}</p>{error}", "<b>&\"'"),
            "<p>&lt;b&gt;&amp;&quot;&#x27;</p>&lt;b&gt;&amp;&quot;&#x27;");
  EXPECT_EQ(auth::error_page("no marker", "x"), "no marker");

  // PKCE allows verifiers of 43 to 128 characters, so this is the longest one permitted. Letters
  // and digits need no percent-encoding in an address.
  auto verifier = auth::generate_code_verifier();
  EXPECT_EQ(verifier.size(), 128u);
  EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  EXPECT_NE(verifier, auth::generate_code_verifier());
  // Worked out with Python's hashlib and base64.urlsafe_b64encode.
  EXPECT_EQ(auth::generate_code_challenge("dBjftJeZ4CVP-1mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "kN9h2rnhp5C27t8fWCnWyWru7TP49F1mKPMp27QMhv0");
  // The provider and the return address are percent-encoded, so their & and = cannot start new
  // parameters: "git hub&x=1" becomes git%20hub%26x%3D1. The characters - and _ in the challenge
  // are allowed as they are.
  EXPECT_EQ(auth::authorization_url("https://a.test//", "git hub&x=1", "http://127.0.0.1:5/callback?state=S", "c-_"),
            "https://a.test/auth/v1/authorize?provider=git%20hub%26x%3D1&redirect_to=http%3A%2F%2F127.0.0.1%3A5%2F"
            "callback%3Fstate%3DS&code_challenge=c-_&code_challenge_method=S256&prompt=select_account");
}

TEST(SignInTexts, TokenExchangeAnswers) {
  stand_ins::Server service;
  int status = 200;
  std::string answer;
  std::string seen;
  // One route serves all rows. The handler refers to status and answer, which the loop sets before
  // each exchange call, and that call returns once the answer is in. Each request overwrites seen,
  // so the check after the loop is about the last one.
  service.server.Post("/auth/v1/token", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.get_param_value("grant_type") + " " + req.body;
    res.status = status;
    res.set_content(answer, "application/json");
  });
  service.start();
  struct Case {
    int status;
    std::string answer, expected;
  };
  // Only access_token is required, and it must be a string. An optional field of the wrong type
  // becomes null instead of failing the exchange: the number 7 as refresh_token, 3600.5 as
  // expires_in. A negative whole number is kept as it is. The row with 300 nested arrays is
  // well-formed JSON, but goes past the limit of 256 levels. A status of 401 passes the body on
  // unchanged.
  const std::vector<Case> cases = {
      {200, R"({"access_token":"a"})", R"({"access_token":"a","refresh_token":null,"expires_in":null})"},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":-5})",
       R"({"access_token":"a","refresh_token":"r","expires_in":-5})"},
      {200, R"({"access_token":"a","refresh_token":7,"expires_in":3600.5})",
       R"({"access_token":"a","refresh_token":null,"expires_in":null})"},
      {200, R"({"access_token":12})", "No access_token in token response"},
      {200, "not json", "Failed to parse token response: "},
      {200, R"({"access_token":"a","x":)" + std::string(300, '[') + std::string(300, ']') + "}",
       "Failed to parse token response: nested deeper than 256 levels"},
      {401, R"({"error":"nope"})", R"(Token exchange failed: {"error":"nope"})"},
  };
  for (const auto& c : cases) {
    status = c.status;
    answer = c.answer;
    auto r = auth::exchange_code_for_token(service.origin() + "//", "the-code", "the-verifier", "k");
    const std::string text = std::holds_alternative<std::string>(r)
                                 ? std::get<std::string>(r)
                                 : auth::to_json(std::get<auth::OAuthCallbackResult>(r)).dump();
    EXPECT_TRUE(text.starts_with(c.expected)) << c.answer << " -> " << text;
  }
  EXPECT_EQ(seen, R"(pkce {"auth_code":"the-code","code_verifier":"the-verifier"})");
  // Plain http to an address outside loopback fails while the request is being built, so this row
  // does not wait on the network.
  auto down = auth::exchange_code_for_token("http://192.0.2.1", "c", "v", "k");
  EXPECT_TRUE(std::get<std::string>(down).starts_with("Failed to exchange code for token: builder error: plain http"));
}

// The success page contains the {error} marker on purpose. The round trip below expects it back
// untouched, which shows that the marker is filled in on the error page alone.
json oauth_args(const std::string& auth_url) {
  return {{"provider", "github"}, {"authServerUrl", auth_url + "/"}, {"supabaseKey", "anon-key"},
          {"successHtml", "<p>signed in {error}</p>"}, {"errorHtml", "<p>failed: {error}</p>"}};
}

TEST_F(SignIn, BrowserRoundTripWithStrayAndForgedRequestsFirst) {
  stand_ins::IdentityService service;
  stand_ins::FakeBrowser browser;
  testing::DiagCapture diag;
  std::vector<int> stray_status;
  auth::set_callback_wait(std::chrono::seconds(20));
  // Declared outside the opener, because the thread outlives the opener's call and has to be
  // joined at the end of the test.
  std::thread early;
  // Returning nullopt tells the login that the browser was opened, while a string would be the
  // reason it was not. The requests run on their own thread so that the opener can return while
  // they are under way. The thread copies url, since the reference lasts only as long as the call.
  auth::set_browser_opener([&](const std::string& url) -> std::optional<std::string> {
    // Before the real browser arrives: stray requests and a callback with a forged state.
    early = std::thread([&, url] {
    // The callback address sits percent-encoded inside redirect_to, so the port lies between %3A
    // and %2F. The text searched for is 12 characters long, hence the 12 added to reach the first
    // digit.
    auto port_at = url.find("127.0.0.1%3A") + 12;
    const std::string port = url.substr(port_at, url.find("%2F", port_at) - port_at);
    httplib::Client local("http://127.0.0.1:" + port);
    auto icon = local.Get("/favicon.ico");
    stray_status.push_back(icon ? icon->status : 0);
    // This has the callback path but the wrong method, so it is answered like an unknown path,
    // with 404.
    auto post = local.Post("/callback?state=x&code=y", "", "text/plain");
    stray_status.push_back(post ? post->status : 0);
    // A wrong state gets 403, and the login must go on waiting: the genuine visit that follows
    // still has to succeed. A 0 in the list would mean that no answer came.
    auto forged = local.Get("/callback?state=forged&code=evil");
    stray_status.push_back(forged ? forged->status : 0);
    browser.visit(url);
    });
    return std::nullopt;
  });
  EXPECT_EQ(app->text("start_oauth_login", oauth_args(service.origin())),
            R"({"access_token":"pkce-token","refresh_token":"pkce-refresh","expires_in":3600})");
  // This join comes first because the early thread is the one that calls browser.visit and fills
  // stray_status. After both joins the results can be read without a lock.
  early.join();
  browser.join();
  // No captured log line may hold the code or either token. The state may be named, but only
  // masked, as state=<state> or in its percent-encoded form, or in the message about a mismatch.
  for (const auto& [level, line] : diag.take()) {
    EXPECT_EQ(line.find("code-1"), std::string::npos) << line;
    EXPECT_EQ(line.find("pkce-token"), std::string::npos) << line;
    EXPECT_EQ(line.find("pkce-refresh"), std::string::npos) << line;
    if (auto at = line.find("state"); at != std::string::npos) {
      EXPECT_TRUE(line.substr(at).starts_with("state=<state>") || line.substr(at).starts_with("state%3D%3Cstate%3E") ||
                  line.find("state mismatch") != std::string::npos)
          << line;
    }
  }
  EXPECT_EQ(stray_status, (std::vector<int>{404, 404, 403}));
  ASSERT_EQ(browser.pages.size(), 1u);
  EXPECT_EQ(browser.pages[0], (std::pair<int, std::string>{200, "<p>signed in {error}</p>"}));
  std::lock_guard lock(service.mutex);
  ASSERT_EQ(service.authorize_queries.size(), 1u);
  EXPECT_TRUE(service.authorize_queries[0].starts_with("/auth/v1/authorize?provider=github&redirect_to=http%3A%2F%2F"));
}

// Local processes that open connections and say nothing cannot keep the browser's redirect
// out: the wait here is shorter than the time one silent connection may take, so a listener
// that served them one after another would time out.
TEST_F(SignIn, SilentConnectionsDoNotKeepTheCallbackOut) {
  stand_ins::IdentityService service;
  stand_ins::FakeBrowser browser;
  // This must stay shorter than the time a silent connection is allowed. With a longer wait, a
  // listener that served connections in turn could get through them and the test would prove
  // nothing.
  auth::set_callback_wait(std::chrono::seconds(4));
  std::vector<int> silent;
  auth::set_browser_opener([&](const std::string& url) -> std::optional<std::string> {
    auto port_at = url.find("127.0.0.1%3A") + 12;
    const int port = std::stoi(url.substr(port_at, url.find("%2F", port_at) - port_at));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // The connections are made before the browser's visit, so they are ahead of it at the
    // listener. That connect succeeds also shows the listener is already open when the opener is
    // called. Even-numbered ones send nothing, odd-numbered ones the first 17 bytes of a request
    // line.
    for (int i = 0; i < 30; ++i) {
      auto fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      if (i % 2) {
        EXPECT_EQ(::send(fd, "GET /callback?sta", 17, 0), 17);  // half a head, then nothing
      }
      silent.push_back(fd);
    }
    browser.visit(url);
    return std::nullopt;
  });
  EXPECT_EQ(app->text("start_oauth_login", oauth_args(service.origin())),
            R"({"access_token":"pkce-token","refresh_token":"pkce-refresh","expires_in":3600})");
  browser.join();
  // Closed only after the login has finished. Closing them earlier would free the listener and
  // take away the condition under test.
  for (int fd : silent) ::close(fd);
  ASSERT_EQ(browser.pages.size(), 1u);
  EXPECT_EQ(browser.pages[0].first, 200);
}

TEST_F(SignIn, BrowserFailures) {
  stand_ins::IdentityService service;
  // A string from the opener ends the login at once, and its text is passed on in the error.
  auth::set_browser_opener([](const std::string&) -> std::optional<std::string> { return "no browser here"; });
  EXPECT_EQ(app->text("start_oauth_login", oauth_args(service.origin())), "error: Failed to open browser: no browser here");

  // The opener reports success but nobody visits, so the login runs into this wait. It is short to
  // keep the test quick, and has to be raised again before the real visit below.
  auth::set_callback_wait(std::chrono::milliseconds(300));
  auth::set_browser_opener([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  EXPECT_EQ(app->text("start_oauth_login", oauth_args(service.origin())),
            "error: OAuth callback timeout - no response received");

  // A wrong key: the exchange is refused and its body passed on as received.
  stand_ins::FakeBrowser browser;
  auth::set_callback_wait(std::chrono::seconds(20));
  auth::set_browser_opener([&](const std::string& url) -> std::optional<std::string> {
    browser.visit(url);
    return std::nullopt;
  });
  auto args = oauth_args(service.origin());
  args["supabaseKey"] = "other-key";
  EXPECT_EQ(app->text("start_oauth_login", args), R"(error: Token exchange failed: {"error":"bad key"})");
}

// ---------------------------------------------------------------- loopback relay

velun::Bytes frame(const std::string& head, const std::string& body = "") {
  velun::Bytes out;
  const auto n = static_cast<std::uint32_t>(head.size());
  out = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
         static_cast<std::uint8_t>(n)};
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Sends one command with a raw body and waits for its answer. The App's text helper sends JSON
// arguments instead, so frames have to go this way.
velun::Reply call_with_body(App& app, const std::string& command, velun::Bytes body) {
  // The result and its mutex are shared with the callback, because an answer could still arrive
  // after this function has stopped waiting and returned.
  auto result = std::make_shared<std::optional<velun::Reply>>();
  auto mutex = std::make_shared<std::mutex>();
  velun::Invocation inv;
  inv.command = command;
  inv.body = std::move(body);
  inv.has_body = true;
  inv.window_label = "main";
  inv.page_url = "velun://localhost/index.html";
  app.runtime->invoke(std::move(inv), [result, mutex, &app](velun::Reply r) {
    // Answers hop to the main thread, as the real channel does.
    app.backend.post_to_main([result, mutex, r = std::move(r)] {
      std::lock_guard lock(*mutex);
      *result = r;
    });
  });
  // Pumping runs the tasks posted to the main thread, among them the one that stores the answer.
  // Without it the result would stay empty.
  app.backend.pump_until([&] {
    std::lock_guard lock(*mutex);
    return result->has_value();
  });
  std::lock_guard lock(*mutex);
  // If the pumping ends without an answer, the caller gets an error reply with a recognisable text
  // instead of reading an empty optional.
  return result->has_value() ? **result : velun::Reply::error("<no answer>");
}

struct ReplyFrame {
  json head;
  std::string body;
};
// Takes a reply apart by the same layout that frame builds. An error reply is recorded as a test
// failure and yields an empty ReplyFrame, because EXPECT_TRUE does not leave the function and the
// bytes below would not be there.
ReplyFrame split_reply(const velun::Reply& r) {
  EXPECT_TRUE(r.is_bytes()) << (r.is_error() ? r.message() : r.value_text());
  if (!r.is_bytes()) return {};
  const auto& b = *r.data();
  const std::uint32_t m = (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  return {json::parse(b.begin() + 4, b.begin() + 4 + m), std::string(b.begin() + 4 + m, b.end())};
}

using Pairs = std::vector<std::pair<std::string, std::string>>;
// Headers go in as a list of pairs and not as an object, so their order and repeated names
// survive.
std::string head_for(const std::string& method, const std::string& url, const Pairs& headers = {}) {
  json list = json::array();
  for (const auto& [name, value] : headers) list.push_back(json::array({name, value}));
  return json{{"method", method}, {"url", url}, {"headers", list}}.dump();
}

TEST(RelayFrames, ErrorTexts) {
  struct Case {
    velun::Bytes frame;
    std::string error_prefix;
  };
  // The first rows test the length. Three bytes cannot hold it, the second frame claims 9 bytes of
  // head and has 1, and the third claims 4294967295, where adding the 4 length bytes in 32 bits
  // would wrap round to 3. An empty head passes the length check but is not JSON. A repeated url
  // is refused rather than letting the last one win, and text after the closing brace is refused
  // too.
  const std::vector<Case> cases = {
      {{0, 0, 1}, "proxy_local_pdf_request: frame too short"},
      {{0, 0, 0, 9, '{'}, "proxy_local_pdf_request: frame truncated"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "proxy_local_pdf_request: frame truncated"},
      {frame(""), "[json.exception.parse_error"},
      {frame(R"({"method":"GET","url":"http://127.0.0.1/"})"), "missing field `headers`"},
      {frame(R"({"method":"GET","url":"u","url":"v","headers":[]})"), "duplicate field `url`"},
      {frame(R"({"method":"GET","url":"http://127.0.0.1/","headers":[]} x)"), "[json.exception.parse_error"},
      {frame(R"({"method":1,"url":"http://127.0.0.1/","headers":[]})"), "invalid type: number"},
      {frame(R"({"method":"GET","url":"http://127.0.0.1/","headers":[["a"]]})"), "invalid value in `headers`"},
      {frame(R"({"method":"GET","url":"http://127.0.0.1/","headers":[],"x":)" + std::string(300, '[') +
             std::string(300, ']') + "}"),
       "nested deeper than 256 levels"},
  };
  for (const auto& c : cases) {
    auto r = local_proxy::parse_request_frame(c.frame);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.error_prefix;
    EXPECT_TRUE(std::get<std::string>(r).starts_with(c.error_prefix)) << std::get<std::string>(r);
  }
  auto ok = local_proxy::parse_request_frame(frame(head_for("PUT", "http://127.0.0.1/", {{"a", "b"}}), "xyz"));
  ASSERT_TRUE(std::holds_alternative<local_proxy::RequestFrame>(ok));
  EXPECT_EQ(std::get<local_proxy::RequestFrame>(ok).body, "xyz");
}

TEST(RelayFrames, LoopbackHosts) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://LOCALHOST:8080/x", true},      {"http://127.10.0.1/", true},       {"http://127.1/", true},
      {"http://0x7f.1/", true},               {"https://[::1]:9/", true},         {"http://2130706433/", true},
      {"http://0.0.0.0/", false},             {"http://localhost./", false},      {"http://localhost.example/", false},
      {"http://[::ffff:127.0.0.1]/", false},  {"http://192.0.2.1/", false},       {"file:///etc/passwd", false},
      {"http://128.0.0.1/", false},           {"http://127.0.0.1.example/", false},
  };
  for (const auto& [url, loopback] : cases) {
    auto [parsed, error] = http::ParsedUrl::parse(url);
    // Each address must parse, so a row marked false is turned down by the host check and not by a
    // parse error.
    ASSERT_TRUE(parsed) << url << ": " << error;
    EXPECT_EQ(http::is_loopback_host(*parsed), loopback) << url << " host " << parsed->host().value_or("-");
  }
}

TEST_F(SignIn, RelayThroughTheCommandChannel) {
  stand_ins::Server target;
  std::vector<std::string> seen_headers;
  std::string pdf = "%PDF-1.4\n";
  // As 7 and 256 share no factor, the values run through all 256 bytes before repeating. Zero
  // bytes, line breaks and invalid UTF-8 are therefore in the body, and any text handling on the
  // way would change it.
  for (int i = 0; i < 200000; ++i) pdf += static_cast<char>(i * 7 % 256);
  target.server.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    // Records both X-Two values and whatever arrives as X-Bad. The expected "a,b|" means that the
    // repeated header came through in order and that nothing follows the bar, because the value
    // with the line break was left out.
    seen_headers.push_back(req.get_header_value("X-Two", 0) + "," + req.get_header_value("X-Two", 1) + "|" +
                           req.get_header_value("X-Bad"));
    res.set_header("X-Multi", "1");
    // This value holds bytes outside ASCII. The relay leaves such a header out of its reply, while
    // the rest of the answer still comes through.
    res.set_header("X-Utf", "caf\xC3\xA9");
    res.set_header("X-Multi", "2");
    res.set_content(pdf + req.body, "application/pdf");
  });
  // Nothing is registered at /elsewhere. A relay that followed the redirect would report 404
  // instead of the 302 expected below.
  target.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/elsewhere"); });
  target.start();
  const auto base = "http://localhost:" + std::to_string(target.port());

  auto r = split_reply(call_with_body(
      *app, "proxy_local_pdf_request",
      frame(head_for("POST", base + "/echo", {{"X-Two", "a"}, {"X-Two", "b"}, {"X-Bad", "line\r\nbreak"}}), "BODY")));
  EXPECT_EQ(r.head["status"], 200);
  EXPECT_EQ(r.head["statusText"], "OK");
  // Compared inside EXPECT_TRUE so that a mismatch prints the size and not some 200,000 bytes of
  // binary data.
  EXPECT_TRUE(r.body == pdf + "BODY") << "body of " << r.body.size() << " bytes differs";
  ASSERT_EQ(seen_headers.size(), 1u);
  EXPECT_EQ(seen_headers[0], "a,b|");
  // Flattens the pairs to name=value strings. Names come back in lower case, and a repeated header
  // such as X-Multi must give two entries.
  json names = json::array();
  for (const auto& h : r.head["headers"]) names.push_back(h[0].get<std::string>() + "=" + h[1].get<std::string>());
  EXPECT_NE(std::find(names.begin(), names.end(), "x-multi=1"), names.end()) << names;
  EXPECT_NE(std::find(names.begin(), names.end(), "x-multi=2"), names.end()) << names;
  EXPECT_EQ(std::find_if(names.begin(), names.end(), [](const json& n) { return n.get<std::string>().starts_with("x-utf"); }),
            names.end());

  r = split_reply(call_with_body(*app, "proxy_local_pdf_request", frame(head_for("GET", base + "/moved"))));
  EXPECT_EQ(r.head["status"], 302);
  EXPECT_EQ(r.head["statusText"], "Found");
  r = split_reply(call_with_body(*app, "proxy_local_pdf_request", frame(head_for("GET", base + "/none"))));
  EXPECT_EQ(r.head["status"], 404);
  EXPECT_EQ(r.head["statusText"], "Not Found");

  // Refusals, before any connection is made.
  auto refused = call_with_body(*app, "proxy_local_pdf_request", frame(head_for("GET", "http://192.0.2.1:9/x")));
  EXPECT_EQ(refused.message(), "proxy_local_pdf_request: refusing non-loopback url: http://192.0.2.1:9/x");
  EXPECT_EQ(app->text("proxy_local_pdf_request", {{"url", base}}), "error: proxy_local_pdf_request: expected a raw body");
  auto truncated = frame(head_for("GET", base + "/moved"));
  // This frame has no body, so the 3 missing bytes come off the head, which is then shorter than
  // its declared length.
  truncated.resize(truncated.size() - 3);
  EXPECT_EQ(call_with_body(*app, "proxy_local_pdf_request", truncated).message(),
            "proxy_local_pdf_request: frame truncated");
  EXPECT_EQ(call_with_body(*app, "proxy_local_pdf_request", frame(head_for("GE T", base))).message(), "invalid HTTP method");
  // After the stop nothing listens on the port in base, so the next request passes the loopback
  // check and fails when connecting.
  target.stop();
  auto down = call_with_body(*app, "proxy_local_pdf_request", frame(head_for("GET", base + "/x")));
  EXPECT_TRUE(down.is_error());
  EXPECT_NE(down.message().find("Couldn't connect"), std::string::npos) << down.message();
}

// A one-page PDF with a document ID, so a rewrite of it is the same every time.
std::string small_pdf() {
  const std::string content = "0 0 1 rg 10 10 50 50 re f";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's first byte.
    // For the first object that is 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const auto xref = pdf.size();
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a space,
    // the letter n, a space and a newline. The table has 5 entries, the fixed one for object 0 and
    // one for each of the four objects.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\n"
         "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The real processing server's folder: the build's own, else the one beside PROCESSING_SERVER_JAR.
std::optional<fs::path> processing_server_resources() {
  std::vector<fs::path> candidates = {LUDRIN_BUILD_RESOURCE_DIR};
  // Goes up two levels from the jar: /x/libs/a.jar gives /x, the folder that should hold both libs
  // and runtime.
  if (const char* jar = std::getenv("PROCESSING_SERVER_JAR")) candidates.push_back(fs::path(jar).parent_path().parent_path());
  for (const auto& dir : candidates) {
    // A folder counts only if it has the Java runtime as well as libs, and a jar with the expected
    // name is then looked for. If no candidate qualifies, nullopt makes the test skip.
    if (!fs::exists(dir / "runtime" / "jre" / "bin" / "java") || !fs::is_directory(dir / "libs")) continue;
    for (const auto& e : fs::directory_iterator(dir / "libs"))
      if (e.path().filename().string().starts_with("vantorel-pdf-")) return dir;
  }
  return std::nullopt;
}

TEST_F(SignIn, RelayToTheRealProcessingServerReturnsItsPdfByteForByte) {
  auto resources = processing_server_resources();
  if (!resources) GTEST_SKIP() << "no processing server with its runtime in the build tree or beside PROCESSING_SERVER_JAR";
  backend::reset_backend_state_for_tests();
  backend::launch_host() = backend::default_launch_host();
  // The lambda refers to resources, so it must not outlive this test. Stop is declared later and
  // is therefore destroyed earlier, which puts the default host back while resources still exists.
  backend::launch_host().resource_dir = [&] { return backend::Outcome{true, resources->string()}; };
  // The clean-up sits in a destructor because a failing ASSERT returns from the test early, and
  // the server process must be stopped then too.
  struct Stop {
    ~Stop() {
      backend::cleanup_backend();
      backend::launch_host() = backend::default_launch_host();
      backend::reset_backend_state_for_tests();
    }
  } stop;
  backend::start_backend();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  // The port may become known only some time after start_backend, so it is polled every 50
  // milliseconds for up to 90 seconds.
  while (!backend::get_backend_port() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(backend::get_backend_port()) << "the processing server announced no port";
  const auto port = std::to_string(*backend::get_backend_port());

  const std::string boundary = "relayboundary7MA4YWxkTrZu0gW";
  // A form with two parts, the PDF file and the angle 90. The empty line after each part's headers
  // and the two dashes after the last boundary are required by the multipart format.
  const std::string body = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"fileInput\"; filename=\"d.pdf\"\r\n"
                           "Content-Type: application/pdf\r\n\r\n" + small_pdf() + "\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"angle\"\r\n\r\n90\r\n--" + boundary + "--\r\n";
  const Pairs headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
  const std::string path = "/api/v1/general/rotate-pdf";

  // A recorder between the relay and the server keeps the server's answer as it left the server
  // (the server writes a fresh document ID on every save, so two requests never match).
  stand_ins::Server recorder;
  std::string recorded;
  recorder.server.Post(path, [&](const httplib::Request& req, httplib::Response& res) {
    httplib::Client upstream("127.0.0.1", std::stoi(port));
    upstream.set_read_timeout(60, 0);
    // The form's real type travels in X-Form-Type. If it came as Content-Type, httplib would split
    // the form into its parts, and req.body would not hold the raw bytes to send on.
    auto answer = upstream.Post(path, req.body, req.get_header_value("X-Form-Type").c_str());
    // With no answer from the server, recorded and the reply stay empty, and the check for the
    // %PDF- start below fails.
    if (!answer) return;
    recorded = answer->body;
    res.status = answer->status;
    res.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
  });
  recorder.start();

  auto relayed = split_reply(call_with_body(
      *app, "proxy_local_pdf_request",
      // Sent on as plain bytes: the recorder passes the form's own type to the server.
      frame(head_for("POST", recorder.origin() + path,
                     {{"Content-Type", "application/octet-stream"}, {"X-Form-Type", headers[0].second}}),
            body)));
  ASSERT_EQ(relayed.head["status"], 200) << relayed.head.dump() << relayed.body.substr(0, 300);
  EXPECT_TRUE(relayed.body.starts_with("%PDF-"));
  EXPECT_TRUE(recorded == relayed.body) << "the relayed PDF (" << relayed.body.size()
                                        << " bytes) differs from the server's answer (" << recorded.size() << ")";
  // And straight to the server, without the recorder.
  auto straight = split_reply(call_with_body(
      *app, "proxy_local_pdf_request", frame(head_for("POST", "http://127.0.0.1:" + port + path, headers), body)));
  EXPECT_EQ(straight.head["status"], 200);
  // This is a second request with its own document ID, so the bytes may differ and just the sizes
  // are compared.
  EXPECT_EQ(straight.body.size(), relayed.body.size());
  const auto type = std::find_if(straight.head["headers"].begin(), straight.head["headers"].end(),
                                 [](const json& h) { return h[0] == "content-type"; });
  ASSERT_NE(type, straight.head["headers"].end());
  EXPECT_EQ((*type)[1], "application/pdf");
  // An extra check where qpdf is installed: the relayed file must also be sound as a PDF, not just
  // equal to what was recorded.
  if (fs::exists("/usr/bin/qpdf")) {
    testing::spit(root / "relayed.pdf", relayed.body);
    EXPECT_EQ(std::system(("/usr/bin/qpdf --check " + (root / "relayed.pdf").string() + " > /dev/null").c_str()), 0);
  }
}

// A seeded random walk over mutated frames: the parser answers every one without crashing.
TEST(RelayFrames, FuzzedFramesNeverCrashTheParser) {
  // The fixed seed gives the same sequence of frames on each run. How far into it a run gets
  // depends on the machine, because the loop ends by time.
  std::mt19937 rng(20261216);
  const std::vector<velun::Bytes> seeds = {
      frame(head_for("GET", "http://127.0.0.1:1/a", {{"k", "v"}}), "body"),
      frame(R"({"method":"POST","url":"http://[::1]/","headers":[],"extra":{"a":[1,2,{"b":null}]}})"),
      {0, 0, 0, 0},
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    auto f = seeds[rng() % seeds.size()];
    // Makes 1 to 6 edits to a copy of a seed: change a byte, remove one, insert one, or cut the
    // frame to a random length. The checks for an empty frame prevent a remainder by zero once
    // earlier edits have removed all bytes.
    for (int edits = 1 + rng() % 6; edits > 0; --edits) {
      switch (rng() % 4) {
        case 0: if (!f.empty()) f[rng() % f.size()] = static_cast<std::uint8_t>(rng()); break;
        case 1: if (!f.empty()) f.erase(f.begin() + rng() % f.size()); break;
        case 2: f.insert(f.begin() + (f.empty() ? 0 : rng() % f.size()), static_cast<std::uint8_t>(rng())); break;
        case 3: f.resize(rng() % (f.size() + 1)); break;
      }
    }
    auto r = local_proxy::parse_request_frame(f);
    if (auto* ok = std::get_if<local_proxy::RequestFrame>(&r)) {
      // The body is a part of the frame, so an accepted frame cannot yield one longer than itself.
      EXPECT_LE(ok->body.size(), f.size());
    }
    ++runs;
  }
  // Guards against a run that passes because it hardly tried any frames.
  EXPECT_GT(runs, 1000u);
}

}  // namespace
}  // namespace ludrin
