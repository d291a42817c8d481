/*
 * Plays the server side of an account service: it signs people in by password, one-time code,
 * OAuth or voice, registers them, and hands out session tokens from tables held in memory. attach
 * comes first: it loads the fixture accounts, lays the kept state over them and opens extra
 * listeners. A request then enters through answer and is routed by host and path to a handler that
 * works on the tables while holding mu_; helpers such as byName, create and fields expect the lock
 * to be held already. Changed accounts and sessions set dirty_, and saveIfChanged writes a
 * snapshot once mu_ is free again, because it takes that lock itself.
 */
#include "tools/peer/account_module.h"

#include "tools/peer/account_pages_module.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/foundation/settings.h"

namespace fqpeer {

namespace {

// The 1x1 transparent GIF a statistics host answers.
const std::string kPixel("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                         "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                         43);

// Decodes one unbroken base64 text, or gives nothing when the decoder fails or the length is not a
// multiple of four. An empty text decodes to an empty string.
std::optional<std::string> base64Decode(const std::string& text) {
  std::string out((text.size() / 4 + 1) * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0 || text.size() % 4) return std::nullopt;
  // EVP_DecodeBlock counts the bytes that '=' stands for as real zero bytes, so they are cut off
  // here. "QUI=" gives n = 3 and pad = 1, which leaves the two bytes "AB".
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string base64Encode(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes at the end. 16 bytes need 4 * 6 + 1 = 25, and the resize below then
  // drops the NUL to leave 24.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// AES-128-CBC in either direction, without the library's padding. The data must therefore be a
// non-empty multiple of 16 bytes; aesEncrypt fills it up with spaces beforehand, and any other
// length gives nothing.
std::optional<std::string> aes(bool encrypt, const std::string& key, const std::string& data) {
  // The IV is the key's first 16 bytes in reverse order. It has to be taken before the resize
  // below, so that a short key is reversed without its zero fill: "abc" gives an IV of "cba"
  // followed by 13 zero bytes.
  std::string k = key.substr(0, 16), iv(k.rbegin(), k.rend());
  k.resize(16, '\0');
  iv.resize(16, '\0');
  if (data.empty() || data.size() % 16) return std::nullopt;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(data.size() + 16, '\0');
  int n = 0, m = 0;
  bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(k.data()),
                              reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) > 0 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) > 0 &&
            EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                             reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) > 0 &&
            EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m) > 0;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(static_cast<size_t>(n + m));
  return out;
}

// Form fields of a urlencoded or multipart body, in order (query left out).
std::vector<std::pair<std::string, std::string>> formFields(const Request& request) {
  std::vector<std::pair<std::string, std::string>> out;
  // A multipart body wins over the raw one. Parts that carry a filename are uploads, not fields,
  // so they stay out of the list and out of the signature computed from it.
  if (!request.parts().empty()) {
    for (const auto& part : request.parts())
      if (part.filename.empty()) out.emplace_back(part.name, part.data);
    return out;
  }
  std::string_view body = request.http.body;
  // Cuts at each '&' and then at the first '=' of the pair, so a value may itself contain '='.
  // "a=1&b" gives ("a", "1") and ("b", ""), and a trailing '&' adds nothing.
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    size_t eq = pair.find('=');
    out.emplace_back(formDecode(pair.substr(0, eq)),
                     eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return out;
}

Reply answerJSON(const nlohmann::json& j) { return Reply::json(j.dump()); }

// The message goes out twice, as errmsg and inside the sdk object together with the action "msg".
Reply refusal(int code, const std::string& msg) {
  return answerJSON({{"errno", code}, {"errmsg", msg}, {"sdk", {{"action", "msg"}, {"msg", msg}}}});
}

const std::string kSigRefused = R"({"errno":100027,"errmsg":"sig error"})";

// Reverses a UTF-8 text by whole characters, since reversing bytes would break the multi-byte
// ones. Bytes of the form 10xxxxxx stay with the byte before them: 61 C3 A9 becomes C3 A9 61.
std::string reversedCodePoints(const std::string& text) {
  std::vector<std::string> points;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    points.push_back(text.substr(i, n));
    i += n;
  }
  std::string out;
  for (auto it = points.rbegin(); it != points.rend(); ++it) out += *it;
  return out;
}

}  // namespace

AccountModule::AccountModule() = default;
// The listeners' handlers hold this and use mu_ and the tables, so the servers are destroyed here,
// before any member is.
AccountModule::~AccountModule() { fallbacks_.clear(); }

void AccountModule::attach(const ModuleContext& context) {
  Module::attach(context);
  // Without fixtures the value is null, and a null value loops zero times. Entries lacking a uid
  // or a username are skipped.
  const nlohmann::json demo = context.fixtures ? context.fixtures->json(name(), "accounts.json") : nlohmann::json();
  for (const auto& entry : demo) {
    if (!entry.is_object() || entry.value("uid", "").empty() || entry.value("username", "").empty()) continue;
    Account a;
    a.uid = entry.value("uid", "");
    a.username = entry.value("username", "");
    a.password = entry.value("password", "");
    a.displayname = entry.value("displayname", a.username);
    a.phone = entry.value("phone", "");
    std::lock_guard lock(mu_);
    accounts_[a.uid] = a;
  }
  // What a damaged file held is kept aside; the module goes on from the
  // rest and writes it at once.
  if (!restore(context.readState())) {
    context.setStateAside("a member of another type");
    {
      // restore does not set dirty_ itself, and saveIfChanged writes nothing without it.
      std::lock_guard lock(mu_);
      dirty_ = true;
    }
    saveIfChanged();
  }
  std::string base = context.baseURL ? context.baseURL("PEXO_ACCOUNT_HOST") : std::string();
  size_t colon = base.rfind(':');
  if (base.empty() || colon == std::string::npos) return;
  int port = std::atoi(base.c_str() + colon + 1);
  // Further loopback addresses on the main host's port, each standing in for the account host. An
  // address that cannot be bound is passed over, so fallbacks_ may end up shorter than this list.
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    fqtest::TestServer::Listen listen;
    listen.address = address;
    listen.port = port;
    listen.recordLimit = 0;  // the peer records the exchange
    auto server = std::make_unique<fqtest::TestServer>(listen);
    if (!server->listening()) continue;
    std::string a = address;
    // Notes which address was reached, then either refuses or answers as the account host would.
    // The lock ends with the inner block because answer goes on to take mu_ itself.
    server->otherwise(fqtest::Handler([this, a](const RecordedRequest& r) {
      {
        std::lock_guard lock(mu_);
        fallbackHits_.push_back(a);
        if (refuseFallbacks_) return Reply::refuse();
      }
      return answer(Request("PEXO_ACCOUNT_HOST", r));
    }));
    fallbacks_.push_back(std::move(server));
  }
}

// Saving comes after the handler has returned and released mu_. Handlers therefore only need to
// set dirty_ and must not save while they hold the lock.
Reply AccountModule::answer(const Request& request) {
  Reply reply = answerRequest(request);
  saveIfChanged();
  return reply;
}

// Routes by host name. A host not named here is treated as a statistics host, where only /v.gif is
// known; its parameters are recorded for pings() and the pixel is sent back.
Reply AccountModule::answerRequest(const Request& request) {
  if (request.host == "PEXO_CERT_HOST") {
    if (request.path() != "/sslcrypt/get_last_cert") return Reply::json(R"({"errno":404})", 404);
    auto pem = context_.fixtures->bytes(name(), "login-cert.pem");
    if (!pem) return Reply::json(R"({"errno":500})", 500);
    return Reply::json(nlohmann::json{{"cert", *pem}}.dump());
  }
  if (request.host == "PEXO_ACCOUNT_HOST") return accountAnswer(request);
  if (request.host == "PEXO_DEVICE_HOST") return deviceAnswer(request);
  if (request.host == "PEXO_AVATAR_HOST") return avatarAnswer(request);
  if (request.path() != "/v.gif") return Reply::code(404);
  {
    std::lock_guard lock(mu_);
    pings_.push_back(request.params());
  }
  return Reply::bytes(kPixel, "image/gif");
}

std::vector<std::vector<std::pair<std::string, std::string>>> AccountModule::pings() const {
  std::lock_guard lock(mu_);
  return pings_;
}

// Decrypts one RSA block with the private key in the fixture "<key>-key.pem". A missing or
// unreadable key and a failed decryption all give nothing. It uses no table, so callers can run it
// without holding mu_.
std::optional<std::string> AccountModule::openBlock(const std::string& key, const std::string& block, bool raw) const {
  auto pem = context_.fixtures->bytes(name(), key + "-key.pem");
  if (!pem) return std::nullopt;
  // The BIO reads from pem's own memory rather than a copy, so pem has to stay alive until the key
  // has been parsed.
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!pkey) return std::nullopt;
  std::optional<std::string> result;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
  size_t outLen = 0;
  // The first decrypt call, with no output buffer, only reports the size needed. The second one
  // decrypts and sets outLen to the true length, which with PKCS#1 padding is shorter than the
  // buffer.
  if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, raw ? RSA_NO_PADDING : RSA_PKCS1_PADDING) > 0 &&
      EVP_PKEY_decrypt(ctx, nullptr, &outLen, reinterpret_cast<const unsigned char*>(block.data()), block.size()) > 0) {
    std::string out(outLen, '\0');
    if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLen,
                         reinterpret_cast<const unsigned char*>(block.data()), block.size()) > 0) {
      out.resize(outLen);
      // Without padding the result fills the whole block, with the message at its end behind zero
      // bytes. Those are stripped; a block of nothing but zeros becomes an empty string, since
      // erasing from 0 to npos removes everything.
      if (raw) out.erase(0, out.find_first_not_of('\0'));
      result = out;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return result;
}

// Clients may have encrypted with either of two keys, and nothing in the text says which. The
// second key is tried only when the first fails to open it.
std::optional<std::string> AccountModule::openUserinfo(const std::string& userinfo) const {
  if (auto plain = openUserinfoWith("userinfo", userinfo)) return plain;
  return openUserinfoWith("login", userinfo);
}

// The text is base64 of a JSON array whose strings are base64 RSA blocks, as a message longer than
// one block has to be split. The opened pieces are joined in array order, and one bad piece fails
// the whole. An empty array opens to an empty string, not to a failure.
std::optional<std::string> AccountModule::openUserinfoWith(const std::string& key, const std::string& userinfo) const {
  auto listText = base64Decode(userinfo);
  if (!listText) return std::nullopt;
  auto list = parseJSON(*listText);
  if (!list.is_array()) return std::nullopt;
  std::string plain;
  for (const auto& piece : list) {
    if (!piece.is_string()) return std::nullopt;
    auto block = base64Decode(piece.get<std::string>());
    if (!block) return std::nullopt;
    auto opened = openBlock(key, *block);
    if (!opened) return std::nullopt;
    plain += *opened;
  }
  return plain;
}


// Turns pairs of hex digits into bytes, so "4a6f" becomes 4A 6F, and opens them as one unpadded
// block. An odd length or a pair that does not parse gives nothing.
std::optional<std::string> AccountModule::openLoginActionPassword(const std::string& hex) const {
  if (hex.size() % 2) return std::nullopt;
  std::string block;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &v) != 1) return std::nullopt;
    block += static_cast<char>(v);
  }
  return openBlock("login_action", block, true);
}

std::string AccountModule::aesEncrypt(const std::string& key, const std::string& plain) {
  std::string filled = plain;
  // Fills up with spaces to the next multiple of 16, since aes takes whole blocks only. 5 bytes
  // become 16, 16 stay 16, and an empty text becomes 16 spaces so that there is something to
  // encrypt.
  if (filled.size() % 16 || filled.empty()) filled.resize((filled.size() / 16 + 1) * 16, ' ');
  auto out = aes(true, key, filled);
  return out ? base64Encode(*out) : std::string();
}

std::optional<std::string> AccountModule::aesDecrypt(const std::string& key, const std::string& base64) {
  auto data = base64Decode(base64);
  if (!data) return std::nullopt;
  auto plain = aes(false, key, *data);
  if (!plain) return std::nullopt;
  // Removes the filling of aesEncrypt, and with it any spaces the text itself ended in. If the
  // text is all spaces, npos + 1 wraps to 0 and everything is erased.
  plain->erase(plain->find_last_not_of(' ') + 1);
  return plain;
}

// Signs the decoded fields in name order, whatever order they were sent in. For b=2 and a=1 the
// hashed text is "a=1&b=2&sign_key=" followed by the app key. sig itself is left out, and of
// fields with the same name the last counts.
std::string AccountModule::signature(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::map<std::string, std::string> sorted;
  for (const auto& [k, v] : fields)
    if (k != "sig") sorted[k] = v;
  std::string base;
  for (const auto& [k, v] : sorted) base += k + "=" + v + "&";
  return md5Hex(base + "sign_key=" + platform::foundation::Settings::stringForKey("PEXO_APP_KEY"));
}

// ---- kept state

std::string AccountModule::sessionKey(const std::string& token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(token.data(), token.size(), digest, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

namespace {

std::string hexOf(const unsigned char* bytes, size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  return out;
}

// PBKDF2-HMAC-SHA256 of a password, 32 bytes as hex; "" when it fails.
std::string pbkdf2(const std::string& password, const std::string& salt, int rounds) {
  // The length of 32 bytes is what digestParts relies on when it asks for 64 hex characters.
  unsigned char key[32];
  if (rounds < 1 ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                        EVP_sha256(), sizeof key, key) != 1)
    return {};
  return hexOf(key, sizeof key);
}

// CRYPTO_memcmp takes the same time wherever the texts differ, so the timing does not tell how
// much of a guess was right. Only a difference in length returns early.
bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The parts of "pbkdf2-sha256:<rounds>:<salt>:<key>" (or the older
// "pbkdf2-sha256:<rounds>:<key>", salt ""); false for another text.
bool digestParts(const std::string& digest, int* rounds, std::string* salt, std::string* key) {
  const std::string prefix = "pbkdf2-sha256:";
  if (digest.compare(0, prefix.size(), prefix) != 0) return false;
  std::vector<std::string> parts;
  // Splits at the colons after the prefix; the text after the last colon is the final part.
  // "pbkdf2-sha256:1000:ab:<key>" gives "1000", "ab" and the key.
  for (size_t at = prefix.size();;) {
    const size_t colon = digest.find(':', at);
    parts.push_back(digest.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  if (parts.size() != 2 && parts.size() != 3) return false;
  // At most nine digits, so that atoi cannot overflow an int: the largest value is 999999999.
  if (parts[0].empty() || parts[0].size() > 9 || parts[0].find_first_not_of("0123456789") != std::string::npos) return false;
  *rounds = std::atoi(parts[0].c_str());
  *salt = parts.size() == 3 ? parts[1] : std::string();
  *key = parts.back();
  // The outputs are already written at this point, even when the answer is false, so callers must
  // look at the result before using them.
  return *rounds > 0 && key->size() == 64;
}

}  // namespace

// Draws a new salt on each call, so the same password never gives a digest that can be compared as
// text; digestMatches has to recompute it. The salt goes into the hash as its hex characters, not
// as the bytes they spell. The result is empty when the derivation fails.
std::string AccountModule::passwordDigest(const std::string& password, int rounds, Secrets& secrets) {
  const std::string salt = secrets.hex(16);
  const std::string key = pbkdf2(password, salt, rounds);
  if (key.empty()) return {};
  return "pbkdf2-sha256:" + std::to_string(rounds) + ":" + salt + ":" + key;
}

bool AccountModule::digestMatches(const std::string& digest, const std::string& uid, const std::string& password) {
  int rounds = 0;
  std::string salt, key;
  if (password.empty() || !digestParts(digest, &rounds, &salt, &key)) return false;
  // An older peer's digest: salted with the uid.
  if (salt.empty()) salt = "fqpeer-account:" + uid;
  // A failed derivation gives an empty string, which cannot equal a key of 64 characters, so
  // failure counts as no match.
  return sameText(pbkdf2(password, salt, rounds), key);
}

// A digest with more rounds than asked for still counts as current, so lowering the configured
// rounds does not replace stronger digests.
bool AccountModule::digestIsCurrent(const std::string& digest, int rounds) {
  int kept = 0;
  std::string salt, key;
  return digestParts(digest, &kept, &salt, &key) && !salt.empty() && kept >= rounds;
}

// Needs mu_ held. A plain password, which comes from a fixture or addAccount, is compared first
// and hides any digest; whoever changes a password must therefore clear the plain one too. An
// account with neither, such as one created by a one-time code, matches no password.
bool AccountModule::passwordMatchesLocked(const std::string& uid, const std::string& password) {
  auto it = accounts_.find(uid);
  if (it == accounts_.end() || password.empty()) return false;
  Account& a = it->second;
  if (!a.password.empty()) return sameText(a.password, password);
  if (!digestMatches(a.passwordHash, a.uid, password)) return false;
  // An older digest (the uid's salt, fewer rounds) is replaced now that the password is known.
  if (!digestIsCurrent(a.passwordHash, context_.passwordRounds)) {
    const std::string digest = passwordDigest(password, context_.passwordRounds, *context_.secrets);
    if (!digest.empty()) {
      a.passwordHash = digest;
      dirty_ = true;
    }
  }
  return true;
}

// Reads the kept state over what is already in memory and tells whether all of it was sound. No
// state at all counts as sound, and a state that is not an object is refused unread. On false the
// good records have still been taken in.
bool AccountModule::restore(const nlohmann::json& state) {
  if (state.is_null()) return true;
  if (!state.is_object()) return false;
  bool whole = true;
  // Each record is read whole or left out; a member of another type is damage.
  auto part = [&](const char* key, nlohmann::json::value_t type) {
    if (!state.contains(key)) return nlohmann::json(type);
    if (state[key].type() == type) return state[key];
    whole = false;
    return nlohmann::json(type);
  };
  std::lock_guard lock(mu_);
  for (const auto& entry : part("accounts", nlohmann::json::value_t::array)) {
    // value() throws when a member has another type than its default. Catching it inside the loop
    // costs only that one account.
    try {
      Account a;
      a.uid = entry.value("uid", "");
      a.username = entry.value("username", "");
      a.displayname = entry.value("displayname", "");
      a.phone = entry.value("phone", "");
      a.passwordHash = entry.value("password_digest", "");
      a.needCaptcha = entry.value("need_captcha", false);
      a.ambiguous = entry.value("ambiguous", false);
      a.incomplete = entry.value("incomplete", false);
      a.actionUrl = entry.value("action_url", "");
      if (a.uid.empty()) {
        whole = false;
        continue;
      }
      accounts_[a.uid] = a;
    } catch (const nlohmann::json::exception&) {
      whole = false;
    }
  }
  for (const auto& entry : part("sessions", nlohmann::json::value_t::array)) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string()) {
      whole = false;
      continue;
    }
    // The order list must be extended before sessions_ is, because the count tells whether the key
    // is new. A key listed twice keeps its first place in the order and its last uid.
    if (!sessions_.count(entry[0].get<std::string>())) sessionOrder_.push_back(entry[0].get<std::string>());
    sessions_[entry[0].get<std::string>()] = entry[1].get<std::string>();
  }
  for (auto [key, into] : {std::pair{"voice", &voiceHashes_}, std::pair{"sms_accounts", &smsAccounts_}}) {
    // Held in a variable because items() only refers to the object, and a temporary in the loop's
    // head would be gone before the first pass.
    const nlohmann::json kept = part(key, nlohmann::json::value_t::object);
    for (const auto& [k, v] : kept.items()) {
      if (v.is_string()) (*into)[k] = v.get<std::string>();
      else whole = false;
    }
  }
  // The counter numbers new accounts, so it must not fall behind the kept one or new uids would
  // repeat old ones. The larger value wins, and a missing counter leaves it as it is.
  if (state.contains("counter") && !state["counter"].is_number_integer()) whole = false;
  else counter_ = std::max(counter_, state.value("counter", 0));
  return whole;
}

// Writes a snapshot if something changed. It must be called without mu_, since it locks that
// itself. Codes, device tokens, luck numbers and OAuth states are not in the snapshot, so a
// restart forgets them.
void AccountModule::saveIfChanged() {
  if (context_.stateFile.empty()) return;
  // Taken before mu_ and held through the write, so that two savers write in the order of their
  // snapshots and an older one cannot land on top of a newer one.
  std::lock_guard saving(saveMu_);
  nlohmann::json state;
  {
    std::lock_guard lock(mu_);
    if (!dirty_) return;
    // Cleared under the same lock that the snapshot is taken under. A change made during the write
    // sets it again and is picked up by the next save.
    dirty_ = false;
    nlohmann::json accounts = nlohmann::json::array(), sessions = nlohmann::json::array();
    for (auto& [uid, a] : accounts_) {
      // A fixture's password is kept as its digest, made once.
      if (a.passwordHash.empty() && !a.password.empty())
        a.passwordHash = passwordDigest(a.password, context_.passwordRounds, *context_.secrets);
      accounts.push_back({{"uid", a.uid},
                          {"username", a.username},
                          {"displayname", a.displayname},
                          {"phone", a.phone},
                          {"password_digest", a.passwordHash},
                          {"need_captcha", a.needCaptcha},
                          {"ambiguous", a.ambiguous},
                          {"incomplete", a.incomplete},
                          {"action_url", a.actionUrl}});
    }
    // Sessions in the order issued (the oldest go first), then the others.
    std::set<std::string> ordered;
    // sessionOrder_ may name sessions that are gone or name one twice; both are filtered out here.
    // Each session is written as a pair of key and uid, the form restore expects.
    for (const std::string& key : sessionOrder_) {
      auto it = sessions_.find(key);
      if (it != sessions_.end() && ordered.insert(key).second) sessions.push_back({key, it->second});
    }
    // These are sessions never entered in sessionOrder_, such as the fixed ones from addAccount
    // and sessionForTesting. After a restore they are part of the order like the rest.
    for (const auto& [key, uid] : sessions_)
      if (!ordered.count(key)) sessions.push_back({key, uid});
    state = {{"accounts", accounts}, {"sessions", sessions}, {"voice", voiceHashes_},
             {"sms_accounts", smsAccounts_}, {"counter", counter_}};
  }
  // The file is written after mu_ is released, so requests are not held up by the disk.
  context_.writeState(state);
}

// Adds an account, or replaces the one with the same uid, and gives it the fixed session "ks-"
// plus its uid. An empty uid is filled from the counter: 20001 for the first, a range apart from
// the 30000s that create uses.
AccountModule::Account AccountModule::addAccount(Account a) {
  // Declared before the lock so that it is destroyed after it, when mu_ is free again. The other
  // methods that use it depend on the same order.
  SaveOnReturn saver{this};
  std::lock_guard lock(mu_);
  if (a.uid.empty()) a.uid = std::to_string(20000 + ++counter_);
  accounts_[a.uid] = a;
  sessions_[sessionKey("ks-" + a.uid)] = a.uid;
  dirty_ = true;
  return a;
}

// Gives a session whose token the caller can foresee: the given name, or "ks-" plus the uid. The
// account is made first if the uid is unknown. A token already in use keeps the uid it has.
std::string AccountModule::sessionForTesting(const std::string& uid, const std::string& named) {
  const std::string token = named.empty() ? "ks-" + uid : named;
  if (!accountByUid(uid)) {
    Account a;
    a.uid = uid;
    a.username = "u" + uid;
    addAccount(a);
  }
  {
    std::lock_guard lock(mu_);
    if (accounts_.count(uid)) {
      const std::string key = sessionKey(token);
      if (!sessions_.count(key)) {
        sessions_[key] = uid;
        dirty_ = true;
      }
    }
  }
  saveIfChanged();
  return token;
}

std::string AccountModule::issueSession(const std::string& uid) {
  std::string token;
  {
    std::lock_guard lock(mu_);
    token = issueSessionLocked(uid);
  }
  saveIfChanged();
  return token;
}

// Needs mu_ held and leaves the saving to the caller. The token exists in clear only in the return
// value, so it cannot be looked up again later.
std::string AccountModule::issueSessionLocked(const std::string& uid) {
  const std::string token = "ks-" + context_.secrets->hex(16);
  sessions_[sessionKey(token)] = uid;
  sessionOrder_.push_back(sessionKey(token));
  dirty_ = true;
  // Drops the oldest sessions beyond 4096: issuing the 4097th ends the first. It is a loop because
  // a restored state may have brought in more than one too many.
  while (sessionOrder_.size() > 4096) {
    sessions_.erase(sessionOrder_.front());
    sessionOrder_.pop_front();
  }
  return token;
}

std::optional<AccountModule::Account> AccountModule::sessionAccount(const std::string& ksuss) const {
  std::lock_guard lock(mu_);
  return byKsuss(ksuss);
}

std::optional<AccountModule::Account> AccountModule::account(const std::string& username) const {
  std::lock_guard lock(mu_);
  return byName(username);
}

std::optional<AccountModule::Account> AccountModule::accountByUid(const std::string& uid) const {
  std::lock_guard lock(mu_);
  auto it = accounts_.find(uid);
  if (it == accounts_.end()) return std::nullopt;
  return it->second;
}

// Needs mu_ held. A name matches either a username or a phone number, and the first hit in uid
// order is returned as a copy. An empty name finds nothing, otherwise it would hit the accounts
// that have no phone or no username.
std::optional<AccountModule::Account> AccountModule::byName(const std::string& name) const {
  for (const auto& [uid, a] : accounts_)
    if (!name.empty() && (a.username == name || a.phone == name)) return a;
  return std::nullopt;
}

// Needs mu_ held. Goes from the token's digest to the uid and from there to the account; a session
// whose account does not exist counts as no session.
std::optional<AccountModule::Account> AccountModule::byKsuss(const std::string& ksuss) const {
  auto session = sessions_.find(sessionKey(ksuss));
  if (session == sessions_.end()) return std::nullopt;
  auto it = accounts_.find(session->second);
  if (it == accounts_.end()) return std::nullopt;
  return it->second;
}

// Needs mu_ held and does not look for an existing account, so callers that need a unique name
// check with byName first. The first counter value gives uid 30001, and without a username the
// display name is "user30001". With an empty password no digest is made and the account cannot be
// entered by password.
AccountModule::Account AccountModule::create(const std::string& username, const std::string& password,
                                             const std::string& phone) {
  Account a;
  a.uid = std::to_string(30000 + ++counter_);
  a.username = username;
  // Only the digest of a password is kept.
  if (!password.empty()) a.passwordHash = passwordDigest(password, context_.passwordRounds, *context_.secrets);
  a.phone = phone;
  dirty_ = true;
  a.displayname = username.empty() ? "user" + a.uid : username;
  accounts_[a.uid] = a;
  return a;
}

std::optional<std::string> AccountModule::smsCode(const std::string& phone) const {
  std::lock_guard lock(mu_);
  auto it = smsCodes_.find(phone);
  if (it == smsCodes_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> AccountModule::dynamicPassword(const std::string& phone) const {
  std::lock_guard lock(mu_);
  auto it = dpass_.find(phone);
  if (it == dpass_.end()) return std::nullopt;
  return it->second;
}

void AccountModule::markSMSReceived(const std::string& content) {
  std::lock_guard lock(mu_);
  receivedSMS_.insert(content);
}

void AccountModule::refuseFallbacks(bool on) {
  std::lock_guard lock(mu_);
  refuseFallbacks_ = on;
}

// Resets the records and switches of a test run only. Accounts, sessions, codes and device tokens
// stay.
void AccountModule::clearState() {
  std::lock_guard lock(mu_);
  fallbackHits_.clear();
  refuseFallbacks_ = false;
  forceRequired_ = false;
  lastUserinfo_.clear();
}

std::optional<AccountModule::Account> AccountModule::checkPassword(const std::string& user,
                                                                   const std::string& password) {
  SaveOnReturn saver{this};
  std::lock_guard lock(mu_);
  auto a = byName(user);
  if (!a || !passwordMatchesLocked(a->uid, password)) return std::nullopt;
  // Read again from the table, since the password check may just have replaced the digest and the
  // copy in a would still have the old one.
  return accounts_[a->uid];
}

// A new code replaces the previous one for the phone, so only the latest is valid.
void AccountModule::sendDynamicPassword(const std::string& phone) {
  std::lock_guard lock(mu_);
  dpass_[phone] = context_.secrets->digits(6);
}

std::optional<AccountModule::Account> AccountModule::checkDynamicPassword(const std::string& phone,
                                                                          const std::string& code) {
  SaveOnReturn saver{this};
  std::lock_guard lock(mu_);
  auto it = dpass_.find(phone);
  if (phone.empty() || it == dpass_.end() || it->second != code) return std::nullopt;
  // The code works once. A wrong attempt returns above and leaves it in place.
  dpass_.erase(it);
  auto a = byName(phone);
  // A phone without an account gets one on the spot, with the number as both username and phone
  // and no password.
  return a ? *a : create(phone, "", phone);
}

std::optional<AccountModule::Account> AccountModule::registerAccount(const std::string& user,
                                                                     const std::string& password) {
  SaveOnReturn saver{this};
  std::lock_guard lock(mu_);
  // byName also looks at phone numbers, so a username equal to someone's phone is refused as
  // taken.
  if (user.empty() || password.empty() || byName(user)) return std::nullopt;
  return create(user, password, "");
}

bool AccountModule::resetPassword(const std::string& phone, const std::string& code, const std::string& password) {
  SaveOnReturn saver{this};
  std::lock_guard lock(mu_);
  auto it = dpass_.find(phone);
  auto a = byName(phone);
  // byName may have found the account by its username alone. The phone itself must match too, as
  // the code was issued for that number.
  if (!a || a->phone != phone || password.empty() || it == dpass_.end() || it->second != code) return false;
  dpass_.erase(it);
  // The plain password has to go, because passwordMatchesLocked would prefer it to the new digest
  // and the old password would keep working.
  accounts_[a->uid].password.clear();
  accounts_[a->uid].passwordHash = passwordDigest(password, context_.passwordRounds, *context_.secrets);
  dirty_ = true;
  return true;
}

void AccountModule::requireForcedRegistration(bool on) {
  std::lock_guard lock(mu_);
  forceRequired_ = on;
}

std::vector<std::string> AccountModule::deviceTokens() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& [token, uid] : deviceTokens_) out.push_back(token);
  return out;
}

nlohmann::json AccountModule::lastUserinfo(const std::string& path) const {
  std::lock_guard lock(mu_);
  auto it = lastUserinfo_.find(path);
  return it == lastUserinfo_.end() ? nlohmann::json() : it->second;
}

std::vector<std::string> AccountModule::fallbackHits() const {
  std::lock_guard lock(mu_);
  return fallbackHits_;
}

int64_t AccountModule::luckNumber(const std::string& uid) const {
  std::lock_guard lock(mu_);
  auto it = luck_.find(uid);
  return it == luck_.end() ? 0 : it->second;
}

// Builds the sign-in answer for an account. It is not a plain read: each call issues a new session
// and may push out the oldest, so it needs mu_ held and should be called once per answer.
// accounttype is "3" when the username is the phone number and "1" otherwise, and an incomplete
// account is sent without its display name.
nlohmann::json AccountModule::fields(const Account& a) {
  nlohmann::json j = {{"uid", a.uid},          {"uname", a.username},    {"username", a.username},
                      {"ksuss", issueSessionLocked(a.uid)}, {"ptoken", "pt-" + a.uid}, {"stoken", "st-" + a.uid},
                      {"ubi", "ubi-" + a.uid},  {"accounttype", a.phone == a.username && !a.phone.empty() ? "3" : "1"}};
  if (!a.incomplete) j["displayname"] = a.displayname;
  return j;
}

// ---- account host

Reply AccountModule::accountAnswer(const Request& request) {
  const std::string& path = request.path();
  if (path == "/cgi-bin/genimage") {
    auto png = context_.fixtures->bytes(name(), "captcha.png");
    if (!png || request.http.query.empty()) return Reply::code(404);
    return Reply::bytes(*png, "image/png");
  }
  // startlogin serves two purposes: type 42 asks for a key and is answered further down, while
  // other types begin an OAuth sign-in.
  if (path == "/ardelin/account/startlogin" && request.http.queryParam("type") != "42") return oauthStart(request);
  if (path == "/ardelin/account/oauthcallback") return oauthCallback(request);
  if (path == "/ardelin/account/ssologin") return weiboSignOn(request);
  if (path == "/ardelin/account/startlogin") {
    std::string appKey = request.http.queryParam("app_key");
    if (request.http.queryParam("type") != "42" || appKey.empty()) return refusal(1, "参数错误");
    if (appKey == "wx-none") return answerJSON({{"errno", 1}, {"errmsg", "no key"}});
    return answerJSON({{"errno", 0}, {"mkey", "mk-" + appKey}});
  }
  auto list = formFields(request);
  std::map<std::string, std::string> form(list.begin(), list.end());
  // The map's constructor keeps the first of several fields with the same name. This pass makes
  // the last one win, which is also the one signature uses.
  for (const auto& [k, v] : list) form[k] = v;
  bool sdkClient = form.count("sdk_version") && form.count("di");
  if (path == "/v2/pexo/smsgetlogin" && !sdkClient) {
    // The registration page's form: "appid=…&sms=…&tpl=…&sig=…", signed over the sent text.
    const std::string& body = request.http.body;
    // Here the signature covers the body exactly as sent, still encoded and in its own order,
    // unlike signature(), which sorts decoded fields. The text before the last "&sig=" is hashed
    // with the key appended and compared with what follows those five characters.
    size_t at = body.rfind("&sig=");
    if (at == std::string::npos ||
        md5Hex(body.substr(0, at) + "&sign_key=" + platform::foundation::Settings::stringForKey("PEXO_APP_KEY")) !=
            body.substr(at + 5))
      return Reply::json(kSigRefused);
  } else if (!form.count("sig") || signature(list) != form["sig"]) {
    return Reply::json(kSigRefused);
  }
  if (path == "/v2/pexo/login") return login(request, form);
  if (path == "/v2/pexo/getdpass" || path == "/v2/pexo/applyregcode" || path == "/v2/pexo/phoneregverify" ||
      path == "/v2/pexo/reg/quick" || path == "/v2/pexo/smsgetlogin")
    return registration(request, form);
  if (path == "/v2/pexo/qrlogin") {
    if (form["cmd"].empty() || form["sign"].empty()) return refusal(1, "参数错误");
    return answerJSON({{"errno", 0}, {"errmsg", "ok"}, {"lp", request.http.queryParam("lp")}});
  }
  if (path.rfind("/v2/pexo/center/", 0) == 0) return centre(request, form);
  // Other signed paths end up here as well. voice first asks for di and answers 404 only after
  // that.
  return voice(request, form);
}

// First step of an OAuth sign-in: checks the parameters, remembers a fresh state with its type,
// and returns a form that carries the state to the provider's page. issueOAuthCode then ties a
// code to that state, and oauthCallback redeems both.
Reply AccountModule::oauthStart(const Request& request) {
  const auto& http = request.http;
  std::string type = http.queryParam("type"), act = http.queryParam("act");
  auto page = AccountPagesModule::oauthPage(type);
  if (!page || http.queryParam("display") != "native" || http.queryParam("tpl").empty() ||
      http.queryParam("u").empty() || (act != "explicit" && act != "optional" && act != "implicit"))
    return refusal(1, "参数错误");
  std::string authorize = context_.baseURL ? context_.baseURL(page->hostKey) : std::string();
  if (authorize.empty()) return Reply::code(404);
  std::string state;
  {
    std::lock_guard lock(mu_);
    state = context_.secrets->hex(16);
    oauthStates_[state] = type;
  }
  std::vector<std::pair<std::string, std::string>> hidden = {
      {"response_type", "code"},
      {"client_id", "pexo-" + type},
      {"redirect_uri", context_.baseURL(request.host) + "/ardelin/account/oauthcallback"},
      {"state", state}};
  return Reply::html(AccountPagesModule::formPage("oauth-start", authorize + page->path, hidden, false));
}

// Accepts only a state that oauthStart handed out and that has not been redeemed; otherwise, or
// without a user, the result is empty. A second call for the same state replaces the earlier code.
std::string AccountModule::issueOAuthCode(const std::string& state, const std::string& user) {
  std::lock_guard lock(mu_);
  if (user.empty() || !oauthStates_.count(state)) return {};
  const std::string code = context_.secrets->hex(16);
  oauthCodes_[state] = {code, user};
  return code;
}

Reply AccountModule::oauthCallback(const Request& request) {
  std::string code = request.http.queryParam("code"), state = request.http.queryParam("state");
  std::lock_guard lock(mu_);
  auto issued = oauthStates_.find(state);
  auto coded = oauthCodes_.find(state);
  // Only the code issued for this state's own authorisation.
  if (code.empty() || issued == oauthStates_.end() || coded == oauthCodes_.end() || coded->second.first != code)
    return Reply::html("\n  " + AccountPagesModule::clientResult("", "", 19));
  // Copied before the two erasures, which invalidate the iterators they are read from.
  const std::string type = issued->second, user = coded->second.second;
  oauthStates_.erase(issued);  // a state signs in once
  oauthCodes_.erase(coded);
  return socialAccountResult("oauth" + type + ":" + user, user);
}

// Needs mu_ held. The username carries the provider as a prefix, for example "weibo:123", so equal
// names from two providers stay separate accounts. The display name is set on the first sign-in
// only.
Reply AccountModule::socialAccountResult(const std::string& username, const std::string& displayname) {
  auto a = byName(username);
  if (!a) {
    a = create(username, {}, {});
    // create returns a copy, so the name is set both in the table and in the copy used for the
    // answer.
    accounts_[a->uid].displayname = displayname;
    a->displayname = displayname;
  }
  return Reply::html("\n  " + AccountPagesModule::clientResult(a->uid, a->displayname, 0, issueSessionLocked(a->uid)));
}

void AccountModule::addWeiboToken(const std::string& osuid, const std::string& token) {
  std::lock_guard lock(mu_);
  weiboTokens_[osuid] = token;
}

Reply AccountModule::weiboSignOn(const Request& request) {
  const auto& http = request.http;
  if (http.queryParam("tpl").empty() || http.queryParam("type") != "2" || http.queryParam("act").empty())
    return Reply::html("\n  " + AccountPagesModule::clientResult("", "", 1605001));
  std::string osuid = http.queryParam("osuid"), token = http.queryParam("access_token");
  std::lock_guard lock(mu_);
  // The token must be the one registered for this osuid through addWeiboToken. Unlike an OAuth
  // state it is not used up, so it can sign in repeatedly.
  auto it = weiboTokens_.find(osuid);
  if (osuid.empty() || it == weiboTokens_.end() || it->second != token)
    return Reply::html("\n  " + AccountPagesModule::clientResult("", "", 19));
  return socialAccountResult("weibo:" + osuid, "weibo" + osuid);
}

// Three ways in: a relogin without userinfo, a one-time code when isdpass is 1, and a username
// with password. The last two answer with a body encrypted under a key the client sent along
// inside userinfo.
Reply AccountModule::login(const Request&, const std::map<std::string, std::string>& form) {
  auto get = [&](const char* k) { auto it = form.find(k); return it == form.end() ? std::string() : it->second; };
  std::optional<std::string> plain, opened;
  // The RSA work needs no table, so it is done before mu_ is taken and does not hold up other
  // requests.
  if (form.count("userinfo")) plain = openUserinfo(get("userinfo"));
  else opened = openLoginActionPassword(get("password"));
  std::lock_guard lock(mu_);
  if (!form.count("userinfo")) {
    // Relogin with the stored login action info: the password is the
    // login-action encryption of the reversed password.
    auto a = byName(get("username"));
    // UBI must be the value that fields gave this account, so an account with uid 30001 needs
    // "ubi-30001".
    if (!a || get("UBI") != "ubi-" + a->uid) return refusal(4, "帐号或密码错误");
    if (!opened || !passwordMatchesLocked(a->uid, reversedCodePoints(*opened))) return refusal(4, "帐号或密码错误");
    nlohmann::json j = fields(*a);
    j["errno"] = 0;
    return answerJSON(j);
  }
  nlohmann::json info = plain ? parseJSON(*plain) : nlohmann::json();
  // Covers userinfo that could not be opened, since info is then null. Without the client's key no
  // encrypted answer is possible, so this refusal goes out in clear.
  if (!info.is_object() || !info.contains("key")) return refusal(5, "userinfo error");
  lastUserinfo_["/v2/pexo/login"] = info;
  std::string key = info.value("key", ""), user = info.value("username", ""), pass = info.value("password", "");
  // errno stays readable outside, and only the body is encrypted. The client decrypts it with the
  // key it chose itself.
  auto encrypted = [&](int code, nlohmann::json body) {
    return answerJSON({{"errno", code}, {"userinfo", aesEncrypt(key, body.dump())}});
  };
  auto sdkMsg = [](const std::string& msg) { return nlohmann::json{{"action", "msg"}, {"msg", msg}}; };
  auto a = byName(user);
  if (get("isdpass") == "1") {
    auto it = dpass_.find(user);
    if (it == dpass_.end() || it->second != pass) return encrypted(6, {{"sdk", sdkMsg("动态密码错误")}});
    if (!a) a = create(user, "", user);
    nlohmann::json j = fields(*a);
    j["accounttype"] = "3";
    return encrypted(0, j);
  }
  if (a && a->ambiguous && get("loginmerge") == "true") return encrypted(18, nlohmann::json::object());
  // The captcha is asked for before the password is checked, so a right password alone does not
  // get past it. A missing or wrong answer brings a new vcodestr to solve.
  if (a && a->needCaptcha) {
    std::string vcodestr = get("vcodestr");
    if (vcodestr.empty() || get("verifycode") != captchaCode(vcodestr)) {
      // Takes its number from the same counter as the account uids, so both series have gaps.
      std::string fresh = "vc-" + std::to_string(++counter_);
      return encrypted(257, {{"needvcode", true}, {"vcodestr", fresh}, {"sdk", sdkMsg("请输入验证码")}});
    }
  }
  if (!a || !passwordMatchesLocked(a->uid, pass)) return encrypted(4, {{"sdk", sdkMsg("帐号或密码错误")}});
  // Checked only after the password has matched. The client gets a page to visit instead of a
  // session.
  if (!a->actionUrl.empty()) return encrypted(120, {{"sdk", {{"action", "url"}, {"url", a->actionUrl}}}});
  return encrypted(0, fields(*a));
}

Reply AccountModule::registration(const Request& request, const std::map<std::string, std::string>& form) {
  auto get = [&](const char* k) { auto it = form.find(k); return it == form.end() ? std::string() : it->second; };
  const std::string& path = request.path();
  std::optional<std::string> plain;
  if (form.count("userinfo")) plain = openUserinfo(get("userinfo"));
  std::lock_guard lock(mu_);
  if (path == "/v2/pexo/getdpass" || path == "/v2/pexo/applyregcode") {
    // The two paths name the phone differently and keep their codes apart: getdpass fills dpass_,
    // used for signing in and resetting a password, and applyregcode fills smsCodes_, used by
    // phoneregverify. A new request replaces the earlier code.
    std::string phone = get(path == "/v2/pexo/getdpass" ? "username" : "phonenum");
    if (phone.empty()) return refusal(3, "请输入手机号");
    (path == "/v2/pexo/getdpass" ? dpass_ : smsCodes_)[formDecode(phone)] = context_.secrets->digits(6);
    return answerJSON({{"errno", 0}});
  }
  if (path == "/v2/pexo/smsgetlogin") {
    std::string sms = get("sms");
    bool sdkClient = form.count("sdk_version") && form.count("di");
    // The text counts as received once markSMSReceived has been told of it. Until then the client
    // gets a refusal in the form its kind expects and can ask again.
    if (!receivedSMS_.count(sms)) {
      if (sdkClient) return refusal(7, "没有收到短信");
      return answerJSON({{"errno", 2}, {"errmsg", "没有收到短信"}});
    }
    // The message text identifies the account. The first request creates a nameless account and
    // later ones with the same text return to it, also after a restart, as smsAccounts_ is kept.
    auto it = smsAccounts_.find(sms);
    Account a = it != smsAccounts_.end() ? accounts_[it->second] : create("", "", "");
    smsAccounts_[sms] = a.uid;
    dirty_ = true;
    nlohmann::json j = fields(a);
    j["errno"] = 0;
    return answerJSON(j);
  }
  nlohmann::json info = plain ? parseJSON(*plain) : nlohmann::json();
  if (!info.is_object() || !info.contains("key")) return refusal(5, "userinfo error");
  lastUserinfo_[path] = info;
  std::string key = info.value("key", "");
  auto encrypted = [&](int code, nlohmann::json body) {
    return answerJSON({{"errno", code}, {"userinfo", aesEncrypt(key, body.dump())}});
  };
  auto sdkMsg = [](const std::string& msg) { return nlohmann::json{{"action", "msg"}, {"msg", msg}}; };
  if (path == "/v2/pexo/phoneregverify") {
    std::string phone = info.value("phonenum", "");
    auto code = smsCodes_.find(phone);
    // The code is checked before the password and the duplicate, so whether a number is registered
    // is told only to someone who has its code.
    if (code == smsCodes_.end() || code->second != get("smscode")) return encrypted(3, {{"sdk", sdkMsg("激活码错误")}});
    bool nopsw = get("nopsw") == "1";
    if (!nopsw && info.value("passwd", "").empty()) return encrypted(5, {{"sdk", sdkMsg("请输入密码")}});
    if (byName(phone)) return encrypted(160104, {{"sdk", sdkMsg("手机号已注册")}});
    return encrypted(0, fields(create(phone, info.value("passwd", ""), phone)));
  }
  // Quick registration.
  std::string user = info.value("username", "");
  // Usernames that begin with "captcha" trigger the captcha step, which lets a client exercise it
  // without any special account.
  if (user.rfind("captcha", 0) == 0) {
    std::string vcodestr = get("vcodestr");
    if (vcodestr.empty() || get("verifycode") != captchaCode(vcodestr)) {
      std::string fresh = "vc-" + std::to_string(++counter_);
      return encrypted(257, {{"needvcode", true}, {"vcodestr", fresh}, {"sdk", sdkMsg("请输入验证码")}});
    }
  }
  // Offers two variations of the taken name, "ann1" and "ann_2" for "ann". They are not checked
  // against the accounts.
  if (byName(user))
    return encrypted(160103, {{"sdk", sdkMsg("用户名已被注册")}, {"suggnames", {user + "1", user + "_2"}}});
  return encrypted(0, fields(create(user, info.value("loginpass", ""), "")));
}

// Everything here acts for the owner of the session in ksuss. a is a copy, so changes have to be
// made through accounts_.
Reply AccountModule::centre(const Request& request, const std::map<std::string, std::string>& form) {
  auto get = [&](const char* k) { auto it = form.find(k); return it == form.end() ? std::string() : it->second; };
  const std::string& path = request.path();
  std::lock_guard lock(mu_);
  auto a = byKsuss(get("ksuss"));
  if (!a) return refusal(110001, "请重新登录");
  if (path == "/v2/pexo/center/filluname") {
    std::string user = get("username");
    if (user.empty()) return refusal(1, "请输入用户名");
    accounts_[a->uid].username = user;
    dirty_ = true;
    nlohmann::json j = fields(accounts_[a->uid]);
    // 110000 accompanies the successful answer on this path, where others send 0.
    j["errno"] = 110000;
    return answerJSON(j);
  }
  if (path == "/v2/pexo/center/setportrait") {
    // Looks for one non-empty image part named "file". The picture is not stored; the answer is a
    // path made from the uid, the same one getportrait gives.
    for (const auto& part : request.parts())
      if (part.name == "file" && part.contentType.rfind("image/", 0) == 0 && !part.data.empty())
        return answerJSON({{"errno", 0}, {"portrait", "/portrait/" + a->uid + ".png"}});
    return refusal(2, "请上传图片");
  }
  if (path == "/v2/pexo/center/getportrait") return answerJSON({{"errno", 0}, {"portrait", "/portrait/" + a->uid + ".png"}});
  if (path == "/v2/pexo/center/getuinfo") {
    // The uid is sent as a number, so an account used here needs a numeric one.
    nlohmann::json j = {{"errno", 0}, {"userid", std::stoll(a->uid)}, {"username", a->username}};
    if (!a->incomplete) j["displayname"] = a->displayname;
    return answerJSON(j);
  }
  return Reply::json(R"({"errno":404})", 404);
}

Reply AccountModule::voice(const Request& request, const std::map<std::string, std::string>& form) {
  auto get = [&](const char* k) { auto it = form.find(k); return it == form.end() ? std::string() : it->second; };
  const std::string& path = request.path();
  std::string voiceKey = platform::foundation::Settings::stringForKey("PEXO_VOICE_AES_KEY");
  std::lock_guard lock(mu_);
  if (get("di").empty()) return refusal(8, "di error");
  if (path == "/v2/pexo/getvoiceid") {
    // If ksuss is present at all, even empty, it decides, and the username is not used as a second
    // try.
    auto a = form.count("ksuss") ? byKsuss(get("ksuss")) : byName(get("username"));
    if (!a) return refusal(130006, "用户不存在");
    // id is the uid encrypted with the voice key, and voicelogin decrypts it to find the account
    // again. password carries the luck number the same way; one that was never set is entered as 0
    // and sent as "0".
    nlohmann::json j = {{"errno", 0},
                        {"id", aesEncrypt(voiceKey, a->uid)},
                        {"uid", a->uid},
                        {"displayname", a->displayname},
                        {"voice", voiceHashes_.count(a->uid) ? 1 : 0},
                        {"password", aesEncrypt(voiceKey, std::to_string(luck_[a->uid]))}};
    if (!a->incomplete) j["authsid"] = "as-" + a->uid;
    return answerJSON(j);
  }
  if (path == "/v2/pexo/regvoice") {
    if (get("voicemd5").empty()) return refusal(1, "参数错误");
    // A new user gets a nameless account, while anyone else must have a session. A later
    // registration for the same account replaces its voice hash.
    std::optional<Account> a = get("newuser") == "1" ? create("", "", "") : byKsuss(get("ksuss"));
    if (!a) return refusal(160102, "ksuss为空");
    voiceHashes_[a->uid] = get("voicemd5");
    dirty_ = true;
    nlohmann::json j = fields(*a);
    j["errno"] = 0;
    return answerJSON(j);
  }
  if (path == "/v2/pexo/voicelogin") {
    auto uid = aesDecrypt(voiceKey, get("id"));
    // An id that does not decrypt is treated like one without a registered voice, so both lead to
    // the same refusal.
    auto it = uid ? voiceHashes_.find(*uid) : voiceHashes_.end();
    if (it == voiceHashes_.end() || (form.count("voicemd5") && it->second != get("voicemd5")))
      return refusal(130007, "声纹不匹配");
    nlohmann::json j = fields(accounts_[*uid]);
    j["errno"] = 0;
    return answerJSON(j);
  }
  if (path == "/v2/pexo/updatevoicepassword") {
    auto a = byKsuss(get("ksuss"));
    auto luck = aesDecrypt(voiceKey, get("password"));
    if (!a || !luck || get("time").empty()) return refusal(1, "参数错误");
    // A text that does not start with a number is stored as 0, the value luckNumber also gives
    // when nothing is set.
    luck_[a->uid] = std::atoll(luck->c_str());
    return answerJSON({{"errno", 0}});
  }
  return Reply::json(R"({"errno":404})", 404);
}

// ---- device and avatar hosts

Reply AccountModule::deviceAnswer(const Request& request) {
  auto list = formFields(request);
  std::map<std::string, std::string> form(list.begin(), list.end());
  for (const auto& [k, v] : list) form[k] = v;
  const std::string& path = request.path();
  if (form["device_id"].empty()) return answerJSON({{"error_code", 101}, {"error_msg", "device_id error"}});
  std::lock_guard lock(mu_);
  // Runs with mu_ held by the handler. Each call makes a new nameless account and ties a fresh
  // device token to it; device_id is not stored, so the same device registering twice gets two
  // accounts.
  auto issue = [&] {
    Account a = create("", "", "");
    std::string token = "dt-" + context_.secrets->hex(16);
    deviceTokens_[token] = a.uid;
    nlohmann::json j = fields(a);
    j["device_token"] = token;
    j["error_code"] = 0;
    return answerJSON(j);
  };
  if (path == "/vellid/device/reg") {
    if (form["package_sign"].empty() || form["device_info"].empty())
      return answerJSON({{"error_code", 100}, {"error_msg", "参数错误"}});
    // While forced registration is on, the client is handed a token to send to forcereg instead of
    // being registered. The first successful forcereg turns the switch off again for everyone.
    if (forceRequired_)
      return answerJSON({{"error_code", 104}, {"error_msg", "需要强制注册"}, {"force_reg_token", forceRegToken()}});
    return issue();
  }
  if (path == "/vellid/device/forcereg") {
    if (form["force_reg_token"] != forceRegToken()) return answerJSON({{"error_code", 105}, {"error_msg", "token error"}});
    forceRequired_ = false;
    return issue();
  }
  if (path == "/vellid/device/login") {
    // The token from an earlier registration leads to its account, and fields issues a new session
    // for it. Device tokens are not in the state file, so after a restart the device has to
    // register again.
    auto it = deviceTokens_.find(form["device_token"]);
    if (it == deviceTokens_.end()) return answerJSON({{"error_code", 102}, {"error_msg", "device_token失效"}});
    return answerJSON(fields(accounts_[it->second]));
  }
  return Reply::json(R"({"error_code":404})", 404);
}

// Answers the avatar paths for the owner of the session in ksuss, which is checked before the
// path. The lists are fixed samples and sethotitem only checks its two parameters, so nothing is
// changed here.
Reply AccountModule::avatarAnswer(const Request& request) {
  auto list = formFields(request);
  std::map<std::string, std::string> form(list.begin(), list.end());
  for (const auto& [k, v] : list) form[k] = v;
  const std::string& path = request.path();
  std::lock_guard lock(mu_);
  auto a = byKsuss(form["ksuss"]);
  if (!a) return answerJSON({{"errno", 110001}, {"errmsg", "请重新登录"}});
  if (path == "/sys/history") return answerJSON({{"errno", 0}, {"list", {"/a/" + a->uid + "-1.png"}}});
  if (path == "/sys/portrait/hotitemlist") return answerJSON({{"errno", 0}, {"list", {{{"serie", "s1"}, {"num", 3}}}}});
  if (path == "/sys/sethotitem") {
    if (form["serie"].empty() || form["num"].empty()) return answerJSON({{"errno", 1}, {"errmsg", "参数错误"}});
    return answerJSON({{"errno", 0}});
  }
  return Reply::json(R"({"errno":404})", 404);
}

}  // namespace fqpeer
