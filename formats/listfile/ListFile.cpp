#include "formats/listfile/ListFile.h"

#include <boost/regex.hpp>

#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "common/digest/Digest.h"
#include "common/digest/HexText.h"
#include "common/text/CodePage.h"
#include "common/text/NumberText.h"
#include "common/text/TextTrim.h"

namespace {

constexpr uint32_t kHashSize = 32;
constexpr uint32_t kMinimumSize = 44;
constexpr uint32_t kMagic = 0x0054534C;  // "LST\0"
// The smallest records the binary form can hold: a folder (name length, file
// count, folder count) and a file (name length, size, flag, a word, digest).
constexpr uint32_t kMinFolderRecord = 12;
constexpr uint32_t kMinFileRecord = 48;
// No installed file has a longer relative path; this also bounds the depth
// of the folder tree, as every level adds at least one character.
constexpr size_t kMaxPathUnits = 1024;

// Reads the binary form's body (everything after the stored hash).
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}

  std::optional<uint32_t> U32() {
    if (Remaining() < 4) return std::nullopt;
    uint32_t v;
    std::memcpy(&v, body_.data() + at_, 4);
    at_ += 4;
    return v;
  }
  // A name of n bytes in the legacy code page, ending at its first NUL.
  std::optional<std::u16string> Name() {
    const std::optional<uint32_t> n = U32();
    if (!n || *n > Remaining()) return std::nullopt;
    std::string_view bytes = body_.substr(at_, *n);
    at_ += *n;
    return AnsiToWide(bytes.substr(0, bytes.find('\0')));
  }
  bool Bytes(uint8_t* out, size_t n) {
    if (Remaining() < n) return false;
    std::memcpy(out, body_.data() + at_, n);
    at_ += n;
    return true;
  }
  // A count of records of at least recordSize bytes each that the rest of
  // the input can hold.
  std::optional<uint32_t> Count(uint32_t recordSize) {
    const std::optional<uint32_t> n = U32();
    if (!n || *n > Remaining() / recordSize) return std::nullopt;
    return n;
  }
  size_t Remaining() const { return body_.size() - at_; }
  size_t Consumed() const { return at_; }

 private:
  std::string_view body_;
  size_t at_ = 0;
};

std::u16string ChildPath(const std::optional<std::u16string>& parent, const std::u16string& name) {
  return parent ? *parent + u'\\' + name : name;
}

// Reads one folder record's name and files; returns the folder's path and
// its number of subfolders, which follow.
std::optional<std::pair<std::u16string, uint32_t>> ReadFolder(BodyReader& in, const std::optional<std::u16string>& parent,
                                                            ListFile& list) {
  const std::optional<std::u16string> name = in.Name();
  if (!name) return std::nullopt;
  std::u16string path = ChildPath(parent, *name);
  if (path.size() > kMaxPathUnits) return std::nullopt;
  const std::optional<uint32_t> files = in.Count(kMinFileRecord);
  if (!files) return std::nullopt;
  for (uint32_t i = 0; i < *files; ++i) {
    auto node = std::make_shared<LSTFILENODE>();
    const std::optional<std::u16string> fileName = in.Name();
    if (!fileName) return std::nullopt;
    node->path = path + u'\\' + *fileName;
    const std::optional<uint32_t> size = in.U32(), flag = in.U32(), ignored = in.U32();
    if (!size || !flag || !ignored || node->path.size() > kMaxPathUnits) return std::nullopt;
    if (!in.Bytes(node->digest.data(), node->digest.size())) return std::nullopt;
    node->size = *size;
    node->flag = *flag;
    list.Insert(std::move(node));
  }
  const std::optional<uint32_t> folders = in.Count(kMinFolderRecord);
  if (!folders) return std::nullopt;
  return std::make_pair(std::move(path), *folders);
}

// The folder tree, depth first, without recursion.
bool ReadBinary(BodyReader& in, ListFile& list) {
  const std::optional<uint32_t> magic = in.U32(), skip1 = in.U32(), skip2 = in.U32();
  if (!magic || *magic != kMagic || !skip1 || !skip2) return false;
  struct Open {
    std::u16string path;
    uint32_t foldersLeft;
  };
  std::vector<Open> stack;
  auto root = ReadFolder(in, std::nullopt, list);
  if (!root) return false;
  stack.push_back({std::move(root->first), root->second});
  while (!stack.empty()) {
    if (stack.back().foldersLeft == 0) {
      stack.pop_back();
      continue;
    }
    --stack.back().foldersLeft;
    auto folder = ReadFolder(in, stack.back().path, list);
    if (!folder) return false;
    stack.push_back({std::move(folder->first), folder->second});
  }
  return in.U32().has_value();
}

const boost::regex& EntryPattern() {
  static const boost::regex pattern(R"re("([^"]+)"\s+(\w+)\s+(\d+)\s+(\d))re", boost::regex::icase);
  return pattern;
}
const boost::regex& SectionPattern() {
  static const boost::regex pattern(R"re(\[\w+\])re", boost::regex::icase);
  return pattern;
}

bool WholeLineMatches(const std::string& line, const boost::regex& pattern, boost::smatch* groups = nullptr) {
  try {
    boost::smatch ignored;
    return boost::regex_match(line, groups ? *groups : ignored, pattern);
  } catch (const std::runtime_error&) {
    return false;  // the matcher gave up on a pathological line: not an entry
  }
}

std::u16string Ascii(const std::string& text) { return {text.begin(), text.end()}; }

// Calls onLine for every line: lines end at LF, CR, CR LF or LF CR, and a
// byte of 0x80 or above always takes the next byte with it.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine onLine) {
  size_t start = 0, i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      i += 2;
      continue;
    }
    if (b != '\n' && b != '\r') {
      ++i;
      continue;
    }
    onLine(text.substr(start, i - start));
    ++i;
    if (i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != static_cast<char>(b)) ++i;
    start = i;
  }
  if (start < text.size()) onLine(text.substr(start));
}

// Returns whether an "[AutoCheck]" line occurred.
bool ReadText(std::string_view text, ListFile& list) {
  bool sawSection = false, inSection = false;
  ForEachLine(text, [&](std::string_view raw) {
    std::string line(raw);
    TrimRightA(TrimLeftA(line));
    if (line.size() == 11 && CompareNoCaseA(line, "[AutoCheck]") == 0) {
      sawSection = inSection = true;
      return;
    }
    if (!inSection) return;
    boost::smatch groups;
    if (WholeLineMatches(line, EntryPattern(), &groups)) {
      auto node = std::make_shared<LSTFILENODE>();
      node->path = u'\\' + AnsiToWide(groups.str(1));
      std::string digest;
      HexDecodeW(digest, Ascii(groups.str(2)));
      std::memcpy(node->digest.data(), digest.data(), std::min<size_t>(digest.size(), 16));
      node->digestType = 1;
      node->size = WStringToUInt(Ascii(groups.str(3)));
      list.Insert(std::move(node));
      return;
    }
    if (WholeLineMatches(line, SectionPattern())) inSection = false;
  });
  return sawSection;
}

}  // namespace

std::u16string LSTFILENODE::GetDigestText() const {
  std::u16string text;
  HexEncodeW(digest.data(), digestType == 1 ? 16 : 32, text);
  return text;
}

std::shared_ptr<LSTFILENODE> ListFile::Find(std::u16string_view path) const {
  const auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

bool ListFile::Insert(std::shared_ptr<LSTFILENODE> node) {
  std::u16string key = node->path;
  return nodes_.emplace(std::move(key), std::move(node)).second;
}

int ListFile::Load(KaIStream& stream) {
  if (!stream.Open()) return -1;
  const uint32_t start = stream.Tell();
  const uint32_t size = stream.GetSize();
  const uint32_t n = size > start ? size - start : 0;
  auto fail = [&](int code) {
    stream.Seek(start, kSeekBegin);
    return code;
  };
  if (n < kMinimumSize) return fail(-2);
  std::string all;
  try {
    all.resize(n);
  } catch (const std::bad_alloc&) {
    return fail(-2);
  }
  if (!stream.Read(all.data(), kHashSize)) return fail(-1);
  if (!stream.Read(all.data() + kHashSize, n - kHashSize)) return fail(-2);

  const std::string_view body = std::string_view(all).substr(kHashSize);
  std::string hash;
  BufferSha256(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()), hash);
  ListFile loaded;
  if (hash == std::string_view(all).substr(0, kHashSize)) {
    BodyReader in(body);
    if (!ReadBinary(in, loaded)) return fail(-2);
    nodes_ = std::move(loaded.nodes_);
    stream.Seek(start + kHashSize + static_cast<uint32_t>(in.Consumed()), kSeekBegin);
    return 0;
  }
  if (!ReadText(all, loaded)) return fail(-2);
  for (auto& [path, node] : loaded.nodes_) nodes_.emplace(path, node);
  return 0;
}
