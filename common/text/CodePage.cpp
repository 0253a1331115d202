#include "common/text/CodePage.h"

#include <fmt/format.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/reason/CommonReasons.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/Utf.h"

namespace {

constexpr const char* kWideEncoding = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kDefaultAnsiCodePage = "CP936";
// The longest byte sequence of one character in the code pages we meet
// (GB18030 has four).
constexpr size_t kMaxCharBytes = 4;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsReservedUnit(char16_t u) { return EscapedByte(u) >= 0; }
bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

bool IsUtf8Name(std::string_view name) {
  return CompareNoCaseA(name, "UTF-8") == 0 || CompareNoCaseA(name, "UTF8") == 0;
}

// Copies the ASCII bytes at the start of bytes to out as units and returns
// how many there were; out has room for bytes.size() units. Eight bytes at a
// time in the compiler's vector types (SSE2 on x86-64): archive names are
// decoded by the thousand.
size_t WidenAsciiPrefix(std::string_view bytes, char16_t* out) {
  using Bytes = uint8_t __attribute__((vector_size(8)));
  using Units = uint16_t __attribute__((vector_size(16)));
  constexpr size_t kStep = sizeof(Bytes);
  // Widens the eight bytes at i when they are all ASCII.
  const auto widen = [&](size_t i) {
    Bytes eight;
    std::memcpy(&eight, bytes.data() + i, sizeof eight);
    uint64_t word;
    std::memcpy(&word, &eight, sizeof word);
    if (word & 0x8080808080808080) return false;
    const Units units = __builtin_convertvector(eight, Units);
    std::memcpy(out + i, &units, sizeof units);
    return true;
  };
  // The last bytes one by one: a group overlapping those done would make
  // whoever reads the units next wait for both stores.
  size_t i = 0;
  while (i + kStep <= bytes.size() && widen(i)) i += kStep;
  for (; i < bytes.size() && IsAscii(bytes[i]); ++i) out[i] = static_cast<char16_t>(bytes[i]);
  return i;
}

std::string UnitName(char32_t cp) { return fmt::format("U+{:04X}", static_cast<uint32_t>(cp)); }

// Why a character cannot be encoded, naming it as the user can find it in
// the text: itself (its units) and its number cp (a control character by
// its number alone).
std::string NotInCodePage(std::u16string_view units, char32_t cp, const std::string& codePage) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return Reason(reasons::kControlNotInCodePage, UnitName(cp), codePage);
  return Reason(reasons::kCharacterNotInCodePage, units, UnitName(cp), codePage);
}

// The code point starting at wide[i] (a pair when there is one).
char32_t CodePointAt(std::u16string_view wide, size_t i) {
  if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
    return 0x10000 + ((char32_t(wide[i]) - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
  }
  return wide[i];
}

// One iconv descriptor.
class Iconv {
 public:
  Iconv(const char* to, const char* from)
      : cd_(iconv_open(to, from)), error_(cd_ == kInvalid ? errno : 0) {}
  ~Iconv() {
    if (cd_ != kInvalid) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return cd_ != kInvalid; }
  int error() const { return error_; }

  // Converts size bytes from the initial shift state, appending to out, and
  // ends in the initial state. Returns 0, or the errno of the stop (EILSEQ,
  // EINVAL) with consumed telling how many input bytes were converted before
  // it. irreversible counts conversions iconv did not do exactly.
  template <typename String>
  int Convert(const char* in, size_t size, String& out, size_t& consumed, size_t& irreversible) {
    if (!initial_) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    initial_ = false;
    char* src = const_cast<char*>(in);
    size_t left = size;
    irreversible = 0;
    int stop = 0;
    for (;;) {
      const size_t r = Step(&src, &left, out);
      if (r != kFailed) {
        irreversible += r;
        break;
      }
      if (errno != E2BIG) {
        stop = errno;
        break;
      }
    }
    consumed = size - left;
    if (stop != 0) return stop;
    // Write the sequence that returns to the initial state, if any, and what
    // the decoder held back.
    const size_t before = out.size();
    size_t flush = kFailed;
    while ((flush = Step(nullptr, nullptr, out)) == kFailed && errno == E2BIG) {
    }
    flushed_ = out.size() != before;
    initial_ = flush != kFailed;
    return 0;
  }

  // Convert into a fixed buffer of room units for a few bytes of input; a
  // result that does not fit is an E2BIG stop. The bytes of a code page are
  // learnt in hundreds of these.
  template <typename Unit>
  int ConvertSmall(std::string_view in, Unit* out, size_t room, size_t& written, size_t& irreversible) {
    if (!initial_) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    initial_ = false;
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char* dst = reinterpret_cast<char*>(out);
    size_t bytesLeft = room * sizeof(Unit);
    const size_t r = iconv(cd_, &src, &left, &dst, &bytesLeft);
    if (r == kFailed) return errno;
    irreversible = r;
    const size_t before = bytesLeft;
    if (iconv(cd_, nullptr, nullptr, &dst, &bytesLeft) == kFailed) return errno;
    initial_ = true;
    flushed_ = bytesLeft != before;
    written = room - bytesLeft / sizeof(Unit);
    return 0;
  }

  // Whether the last conversion that reached the end wrote anything only when
  // it ended. A decoder that holds a character back until it sees the next
  // one (to join it with a combining mark, as CP1258 does) does so.
  bool flushed() const { return flushed_; }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
  static constexpr size_t kFailed = static_cast<size_t>(-1);

  // One iconv call into fresh room at the end of out.
  template <typename String>
  size_t Step(char** src, size_t* left, String& out) {
    using Unit = typename String::value_type;
    const size_t used = out.size();
    const size_t roomUnits = (left ? *left : 0) * 2 + 16;
    out.resize(used + roomUnits);
    char* dst = reinterpret_cast<char*>(out.data() + used);
    size_t room = roomUnits * sizeof(Unit);
    const size_t r = iconv(cd_, src, left, &dst, &room);
    const int saved = errno;
    out.resize(used + roomUnits - room / sizeof(Unit));
    errno = saved;
    return r;
  }

  iconv_t cd_;
  int error_;
  bool flushed_ = false;
  // In the initial shift state: a conversion that ended well left it there,
  // so the next need not reset it.
  bool initial_ = false;
};

// What is known of one code page, shared by the threads.
struct CodePageTraits {
  // What a byte at the start of a character is, learnt when decoded text
  // first holds it there. Learning a lead byte costs 256 small conversions,
  // so it is done only for the bytes that text brings, not for the whole code
  // page at its first use.
  enum ByteState : uint8_t {
    kUnknown,
    // A character of its own that the decoder gives at once and that encodes
    // back to the byte, or a byte that starts no character.
    kSingle,
    // Starts only characters of two bytes that the decoder gives at once and
    // that encode back to the pair (validTrails says which seconds make one).
    kLead,
    // Anything else: text that holds it is checked after decoding.
    kInexact,
  };

  // Each byte 0x00-0x7F stands for the same character, alone and in any pair.
  bool asciiIdentity = false;
  // Stored after the lead's validTrails, with release order.
  std::array<std::atomic<ByteState>, 256> bytes{};
  // For each kLead byte, a bit per second byte that makes a character with it.
  std::array<std::array<std::atomic<uint64_t>, 4>, 256> validTrails{};
};

// The descriptors of one code page, owned by one thread.
struct Converter {
  explicit Converter(const std::string& codePage)
      : name(codePage), decoder(kWideEncoding, codePage.c_str()), encoder(codePage.c_str(), kWideEncoding) {}

  bool ok() const { return decoder.ok() && encoder.ok(); }

  std::string name;
  Iconv decoder;
  Iconv encoder;
  // Copied from traits, which is set when ok().
  bool asciiIdentity = false;
  CodePageTraits* traits = nullptr;
};

bool Encode(Converter& c, std::u16string_view wide, std::string& out, std::string* why);
bool RoundTrips(Converter& c, std::u16string_view decoded, std::string_view bytes);

// Text that holds every pair of bytes from 0x00-0x7F once, so that a code
// page which gives any of them (or any single one) another meaning is caught,
// shift sequences such as ISO-2022's ESC '$' or HZ's "~{" included. Each byte
// a, then a with each greater byte, is such a sequence (a de Bruijn sequence
// made of the words a and ab with a < b), half as long as all pairs side by
// side: the probe runs at the first use of a code page in every process.
std::string AsciiPairs() {
  std::string pairs;
  pairs.reserve(128 * 128 + 1);
  for (int a = 0; a < 128; ++a) {
    pairs += static_cast<char>(a);
    for (int b = a + 1; b < 128; ++b) {
      pairs += static_cast<char>(a);
      pairs += static_cast<char>(b);
    }
  }
  pairs += pairs.front();
  return pairs;
}

bool MapsAsciiToItself(Converter& c) {
  static const std::string pairs = AsciiPairs();
  const std::u16string expected(pairs.begin(), pairs.end());
  std::u16string decoded;
  size_t consumed = 0;
  size_t irreversible = 0;
  if (c.decoder.Convert(pairs.data(), pairs.size(), decoded, consumed, irreversible) != 0) return false;
  if (irreversible != 0 || decoded != expected) return false;
  std::string encoded;
  return Encode(c, expected, encoded, nullptr) && encoded == pairs;
}

// Decodes bytes alone: 0 when they are one or more characters that the
// decoder gives at once and that encode back to them, else the stop (EILSEQ,
// EINVAL) or -1 for a mismatch. Learning a byte calls this up to 257 times,
// so it works in buffers of its own.
int DecodeAlone(Converter& c, std::string_view bytes) {
  constexpr size_t kMaxUnits = 16;
  char16_t decoded[kMaxUnits];
  size_t units = 0;
  size_t irreversible = 0;
  const int stop = c.decoder.ConvertSmall(bytes, decoded, kMaxUnits, units, irreversible);
  if (stop != 0) return stop;
  if (irreversible != 0 || units == 0 || c.decoder.flushed()) return -1;
  const std::u16string_view text(decoded, units);
  // Reserved units encode without iconv: leave them to Encode.
  if (std::any_of(text.begin(), text.end(), IsReservedUnit)) return RoundTrips(c, text, bytes) ? 0 : -1;
  char encoded[kMaxUnits * kMaxCharBytes];
  size_t length = 0;
  const int back = c.encoder.ConvertSmall(std::string_view(reinterpret_cast<const char*>(decoded),
                                                           units * sizeof(char16_t)),
                                          encoded, sizeof encoded, length, irreversible);
  return back == 0 && irreversible == 0 && std::string_view(encoded, length) == bytes ? 0 : -1;
}

// Learns what byte is at the start of a character (see ByteState).
CodePageTraits::ByteState ProbeByte(Converter& c, unsigned char byte) {
  const char first = static_cast<char>(byte);
  const int alone = DecodeAlone(c, std::string_view(&first, 1));
  if (alone == EILSEQ || alone == 0) return CodePageTraits::kSingle;
  if (alone != EINVAL) return CodePageTraits::kInexact;
  std::array<std::atomic<uint64_t>, 4>& valid = c.traits->validTrails[byte];
  for (unsigned trail = 0; trail < 256; ++trail) {
    const char pair[2] = {first, static_cast<char>(trail)};
    const int both = DecodeAlone(c, std::string_view(pair, 2));
    if (both != 0 && both != EILSEQ) return CodePageTraits::kInexact;
    if (both == 0) valid[trail / 64].fetch_or(uint64_t{1} << (trail % 64), std::memory_order_relaxed);
  }
  return CodePageTraits::kLead;
}

CodePageTraits::ByteState KnownByte(Converter& c, unsigned char byte) {
  std::atomic<CodePageTraits::ByteState>& known = c.traits->bytes[byte];
  CodePageTraits::ByteState state = known.load(std::memory_order_acquire);
  if (state != CodePageTraits::kUnknown) return state;
  // Two threads may learn the same byte at once; both learn the same.
  state = ProbeByte(c, byte);
  known.store(state, std::memory_order_release);
  return state;
}

// Whether text decoded from run needs no check: every character of it starts
// with a kSingle or kLead byte (learnt here where not yet known). The walk
// steps through run as DecodeRun's iconv calls do: a lead byte whose second
// byte makes no character (or that ends the run) stands alone.
bool DecodesExactly(Converter& c, std::string_view run) {
  size_t i = 0;
  while (i < run.size()) {
    const auto byte = static_cast<unsigned char>(run[i]);
    const CodePageTraits::ByteState state = KnownByte(c, byte);
    if (state == CodePageTraits::kInexact) return false;
    ++i;
    if (state == CodePageTraits::kSingle || i == run.size()) continue;
    const auto trail = static_cast<unsigned char>(run[i]);
    const uint64_t word = c.traits->validTrails[byte][trail / 64].load(std::memory_order_relaxed);
    if (word >> (trail % 64) & 1) ++i;
  }
  return true;
}

// The traits of c's code page, made once per process (the ASCII probe runs
// with the plain conversion, the flag still false).
void FindTraits(Converter& c) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<CodePageTraits>> known;
  std::lock_guard guard(lock);
  auto found = known.find(c.name);
  if (found == known.end()) {
    auto traits = std::make_unique<CodePageTraits>();
    traits->asciiIdentity = MapsAsciiToItself(c);
    found = known.emplace(c.name, std::move(traits)).first;
  }
  c.traits = found->second.get();
  c.asciiIdentity = c.traits->asciiIdentity;
}

Converter& ConverterFor(const std::string& codePage) {
  thread_local std::vector<std::unique_ptr<Converter>> cache;
  for (const auto& c : cache) {
    if (c->name == codePage) return *c;
  }
  auto c = std::make_unique<Converter>(codePage);
  if (c->ok()) FindTraits(*c);
  cache.push_back(std::move(c));
  return *cache.back();
}

std::string UnavailableReason(const Converter& c) {
  const int error = c.decoder.ok() ? c.encoder.error() : c.decoder.error();
  return Reason(reasons::kCodePageUnavailable, c.name, Errno{error});
}

// Hands a run of units that are neither reserved units nor copied ASCII to
// iconv.
bool EncodeRun(Converter& c, std::u16string_view run, std::string& out, std::string* why) {
  size_t consumed = 0;
  size_t irreversible = 0;
  const int stop = c.encoder.Convert(reinterpret_cast<const char*>(run.data()), run.size() * sizeof(char16_t),
                                     out, consumed, irreversible);
  if (stop == 0 && irreversible == 0) return true;
  if (why == nullptr) return false;
  if (stop == 0) {
    *why = Reason(reasons::kTextNotExact, c.name);
    return false;
  }
  const size_t at = consumed / sizeof(char16_t);
  const char32_t cp = at < run.size() ? CodePointAt(run, at) : 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    *why = Reason(reasons::kUnpairedSurrogate, UnitName(cp));
  } else {
    const std::u16string_view units = run.substr(at, cp >= 0x10000 ? 2 : 1);
    *why = NotInCodePage(units, cp, c.name);
  }
  return false;
}

bool Encode(Converter& c, std::u16string_view wide, std::string& out, std::string* why) {
  out.clear();
  out.reserve(wide.size());
  size_t i = 0;
  while (i < wide.size()) {
    const char16_t u = wide[i];
    // A low surrogate that ends a pair never gets here: the run below takes
    // the pair whole.
    if (IsReservedUnit(u)) {
      out += static_cast<char>(EscapedByte(u));
      ++i;
      continue;
    }
    if (c.asciiIdentity && u < 0x80) {
      out += static_cast<char>(u);
      ++i;
      continue;
    }
    // The run goes on through ASCII to the next reserved unit: one iconv call
    // for a name is cheaper than one per stretch of non-ASCII text.
    size_t end = i;
    while (end < wide.size()) {
      const char16_t v = wide[end];
      if (IsHighSurrogate(v) && end + 1 < wide.size() && IsLowSurrogate(wide[end + 1])) {
        end += 2;
        continue;
      }
      if (IsReservedUnit(v)) break;
      ++end;
    }
    if (!EncodeRun(c, wide.substr(i, end - i), out, why)) return false;
    i = end;
  }
  return true;
}

// Whether the units decoded from bytes encode back to exactly those bytes.
bool RoundTrips(Converter& c, std::u16string_view decoded, std::string_view bytes) {
  std::string encoded;
  return Encode(c, decoded, encoded, nullptr) && encoded == bytes;
}

// Decodes character by character: each character is the shortest sequence
// that decodes alone to one code point which encodes back to the same bytes;
// a byte that starts no such sequence becomes its reserved unit.
void DecodeByCharacter(Converter& c, std::string_view run, std::u16string& out) {
  size_t pos = 0;
  while (pos < run.size()) {
    bool decoded = false;
    for (size_t len = 1; len <= std::min(kMaxCharBytes, run.size() - pos) && !decoded; ++len) {
      std::u16string one;
      size_t consumed = 0;
      size_t irreversible = 0;
      const std::string_view bytes = run.substr(pos, len);
      if (c.decoder.Convert(bytes.data(), len, one, consumed, irreversible) != 0 || irreversible != 0) continue;
      const bool oneCodePoint =
          one.size() == 1 || (one.size() == 2 && IsHighSurrogate(one[0]) && IsLowSurrogate(one[1]));
      if (!oneCodePoint || !RoundTrips(c, one, bytes)) continue;
      out += one;
      pos += len;
      decoded = true;
    }
    if (!decoded) out += EscapeByte(static_cast<unsigned char>(run[pos++]));
  }
}

// Decodes one run with iconv, turning every byte it stops at into its
// reserved unit. When the result would not encode back to the run (a code
// page with two byte sequences for one character), decodes it again one
// character at a time.
void DecodeRun(Converter& c, std::string_view run, std::u16string& out) {
  const size_t start = out.size();
  size_t pos = 0;
  bool exact = true;
  while (pos < run.size()) {
    size_t consumed = 0;
    size_t irreversible = 0;
    const int stop = c.decoder.Convert(run.data() + pos, run.size() - pos, out, consumed, irreversible);
    exact = exact && irreversible == 0;
    pos += consumed;
    if (stop == 0) break;
    out += EscapeByte(static_cast<unsigned char>(run[pos++]));
  }
  if (exact && (DecodesExactly(c, run) || RoundTrips(c, std::u16string_view(out).substr(start), run))) return;
  out.resize(start);
  DecodeByCharacter(c, run, out);
}

void Decode(Converter& c, std::string_view bytes, std::u16string& out) {
  // With asciiIdentity, ASCII up to the first other byte is copied; iconv
  // takes the rest.
  out.resize(bytes.size());
  const size_t ascii = c.asciiIdentity ? WidenAsciiPrefix(bytes, out.data()) : 0;
  out.resize(ascii);
  if (ascii < bytes.size()) DecodeRun(c, bytes.substr(ascii), out);
}

// Without a converter: ASCII as it is, every other byte reserved.
std::u16string DecodeWithoutConverter(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char b : bytes) {
    out += IsAscii(b) ? static_cast<char16_t>(b) : EscapeByte(static_cast<unsigned char>(b));
  }
  return out;
}

// WideToUtf8 writes U+FFFD for an unpaired surrogate other than the reserved
// units U+DC80..U+DCFF; such text is refused instead.
bool EncodeUtf8(std::string& out, std::u16string_view wide, std::string* why) {
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    if (IsHighSurrogate(u) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      ++i;
      continue;
    }
    if (u >= 0xD800 && u <= 0xDFFF && EscapedByte(u) < 0x80) {
      if (why) *why = Reason(reasons::kUnpairedSurrogate, UnitName(u));
      return false;
    }
  }
  out = WideToUtf8(wide);
  return true;
}

}  // namespace

const std::string& AnsiCodePageName() {
  static const std::string name = [] {
    const char* value = std::getenv("ZAN_CODEPAGE");
    return std::string(value != nullptr && *value != '\0' ? value : kDefaultAnsiCodePage);
  }();
  return name;
}

std::string CodePageName(unsigned codePage) {
  if (codePage == kAnsiCodePage) return AnsiCodePageName();
  if (codePage == kUtf8CodePage) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

namespace {

// This thread's converter of the code page; null for UTF-8, which Utf.h converts.
Converter* ConverterOrUtf8(const std::string& codePageName) {
  return IsUtf8Name(codePageName) ? nullptr : &ConverterFor(codePageName);
}

// The legacy code page's, looked up once per thread: archive names are
// decoded by the thousand.
Converter* AnsiConverter() {
  thread_local Converter* const converter = ConverterOrUtf8(AnsiCodePageName());
  return converter;
}

// CodePageToWide with the converter found.
bool DecodeWith(Converter* c, std::string_view bytes, std::u16string& out, std::string* why) {
  if (!c) {
    out = Utf8ToWide(bytes);
    return true;
  }
  if (!c->ok()) {
    if (why) *why = UnavailableReason(*c);
    return false;
  }
  Decode(*c, bytes, out);
  return true;
}

}  // namespace

bool IsCodePageAvailable(const std::string& codePageName, std::string* why) {
  if (IsUtf8Name(codePageName)) return true;
  const Converter& c = ConverterFor(codePageName);
  if (c.ok()) return true;
  if (why) *why = UnavailableReason(c);
  return false;
}

bool WideToCodePage(std::string& out, std::u16string_view wide, const std::string& codePageName,
                    std::string* why) {
  if (IsUtf8Name(codePageName)) return EncodeUtf8(out, wide, why);
  Converter& c = ConverterFor(codePageName);
  if (!c.ok()) {
    if (why) *why = UnavailableReason(c);
    return false;
  }
  std::string encoded;
  if (!Encode(c, wide, encoded, why)) return false;
  out = std::move(encoded);
  return true;
}

bool CodePageToWide(std::u16string& out, std::string_view bytes, const std::string& codePageName,
                    std::string* why) {
  return DecodeWith(ConverterOrUtf8(codePageName), bytes, out, why);
}

bool WideToMultiByte(std::string& out, std::u16string_view wide, unsigned codePage, std::string* why) {
  return WideToCodePage(out, wide, CodePageName(codePage), why);
}

bool MultiByteToWide(std::u16string& out, std::string_view bytes, unsigned codePage, std::string* why) {
  return CodePageToWide(out, bytes, CodePageName(codePage), why);
}

bool WideToAnsi(std::string& out, std::u16string_view wide, std::string* why) {
  return WideToCodePage(out, wide, AnsiCodePageName(), why);
}

bool AssignAnsiString(std::string& out, std::u16string_view wide, std::string* why) {
  return WideToAnsi(out, wide, why);
}

std::optional<std::string> ToAnsiString(std::u16string_view wide, std::string* why) {
  std::string out;
  if (!WideToAnsi(out, wide, why)) return std::nullopt;
  return out;
}

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out;
  if (!DecodeWith(AnsiConverter(), ansi, out, nullptr)) return DecodeWithoutConverter(ansi);
  return out;
}

std::u16string ToWideString(std::string_view ansi) { return AnsiToWide(ansi); }

void AssignWideString(std::u16string& out, std::string_view ansi) { out = AnsiToWide(ansi); }
