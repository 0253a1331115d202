#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/digest/Digest.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"

// Helpers of the editing tests: archives built and checked by
// tests/edit/vro_checker.py, which knows the format from its description
// alone.
namespace edit_testing {

inline int RunChecker(const std::vector<std::string>& args, std::string* out = nullptr) {
  static const char* const kRun =
      "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')";
  std::vector<std::string> all{(testing_support::SourceDir() / "tests/edit/vro_checker.py").string()};
  all.insert(all.end(), args.begin(), args.end());
  return testing_support::RunPython(kRun, all, out);
}

// Writes the archive that recipe describes (the checker's "build" JSON).
inline void BuildArchive(const std::filesystem::path& out, const std::string& recipe) {
  ASSERT_EQ(RunChecker({"build", out.string(), recipe}), 0) << recipe;
}

// Empty when the archive is laid out as expected (the checker's "check" JSON)
// says; else what the checker found.
inline std::string CheckArchive(const std::filesystem::path& archive, const std::string& expected) {
  std::string out;
  const int status = RunChecker({"check", archive.string(), expected}, &out);
  if (status == 0) return {};
  return out.empty() ? "the checker failed (" + std::to_string(status) + ")" : out;
}

inline std::string Hex(std::string_view bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Text as a JSON string, every unit outside printable ASCII escaped (lone
// surrogates too: the checker decodes undecodable bytes to them).
inline std::string JsonString(std::u16string_view text) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out = "\"";
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 15];
  }
  return out + "\"";
}

// One expected record of the checker's "check" JSON.
struct Record {
  Record() = default;
  Record(std::u16string n, std::string b, int s = -1) : name(std::move(n)), bytes(std::move(b)), shares(s) {}
  std::u16string name;  // as stored (before | : ? , ; become '_')
  std::string bytes;    // the record's content
  int shares = -1;      // the earlier record it shares its block with
  uint32_t password = 0;
  std::string field;  // the whole name field in hex, when it matters
};

enum class Layout { kChecked, kNotChecked };

inline std::string ExpectedLayout(bool digest, const std::vector<Record>& records, Layout layout = Layout::kChecked,
                             bool lone = false) {
  std::string json = std::string("{\"digest\": ") + (digest ? "true" : "false") +
                     ", \"layout\": " + (layout == Layout::kChecked ? "true" : "false") +
                     ", \"lone\": " + (lone ? "true" : "false") + ", \"records\": [";
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    json += (i ? ", " : "") + std::string("{\"name\": ") + JsonString(r.name) + ", \"hex\": \"" + Hex(r.bytes) +
            "\", \"password\": " + std::to_string(r.password);
    if (r.shares >= 0) json += ", \"shares\": " + std::to_string(r.shares);
    if (!r.field.empty()) json += ", \"field\": \"" + r.field + "\"";
    json += "}";
  }
  return json + "]}";
}

// The records of a parsed archive, their bytes taken from the file it was
// parsed from (so password-tagged entries count too).
inline std::vector<Record> RecordsOf(const Vro& vro, const std::filesystem::path& file) {
  const auto bytes = testing_support::ReadFileBytes(file);
  std::vector<Record> out;
  for (const auto& e : vro.subFiles()) {
    Record r;
    r.name = e->fullPath;
    r.password = e->password;
    if (e->size != 0) r.bytes.assign(bytes.begin() + e->offset, bytes.begin() + e->offset + e->size);
    out.push_back(std::move(r));
  }
  return out;
}

inline std::string FileText(const std::filesystem::path& path) {
  const auto bytes = testing_support::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string Sha256Of(const std::filesystem::path& path) {
  std::string digest;
  EXPECT_TRUE(FileSha256(Utf8ToWide(path.string()), digest)) << path;
  return Hex(digest);
}

// The names in a folder: shows that no temporary or backup file stayed.
inline std::set<std::string> Listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A memory stream that fails on demand: its Open fails openFailures times,
// and the write that passes writeBudget bytes stores its first bytes and
// fails (the writes after it work again).
class FaultyStream final : public KaIStream {
 public:
  explicit FaultyStream(const std::string& bytes) {
    if (!bytes.empty()) inner_.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    inner_.Seek(0, kSeekBegin);
  }
  explicit FaultyStream(const std::vector<uint8_t>& bytes) : FaultyStream(std::string(bytes.begin(), bytes.end())) {}
  int openFailures = 0;
  int64_t writeBudget = INT64_MAX;
  std::vector<uint8_t> Bytes() { return {inner_.Data(), inner_.Data() + inner_.GetSize()}; }

  const char* GetTypeName() const override { return "FaultyStream"; }
  uint32_t GetFlags() const override { return kStreamReadable | kStreamWritable; }
  bool Open() override { return openFailures-- <= 0 && inner_.Open(); }
  bool Clear() override { return inner_.Clear(); }
  bool IsEof() override { return inner_.IsEof(); }
  bool ReadTo(KaIStream& dst, uint32_t count) override { return inner_.ReadTo(dst, count); }
  bool Read(void* buf, uint32_t count) override { return inner_.Read(buf, count); }
  bool WriteFrom(KaIStream& src, uint32_t count) override { return inner_.WriteFrom(src, count); }
  bool Write(const void* buf, uint32_t count) override {
    if (count <= writeBudget) {
      writeBudget -= count;
      return inner_.Write(buf, count);
    }
    const uint32_t position = inner_.Tell();
    inner_.Write(buf, static_cast<uint32_t>(std::max<int64_t>(writeBudget, 0)));
    inner_.Seek(position, kSeekBegin);
    writeBudget = INT64_MAX;
    return false;
  }
  bool SetSize(uint32_t n) override { return inner_.SetSize(n); }
  bool Reserve(uint32_t n) override { return inner_.Reserve(n); }
  bool Flush() override { return true; }
  bool Seek(uint32_t offset, uint32_t origin) override { return inner_.Seek(offset, origin); }
  uint32_t GetSize() override { return inner_.GetSize(); }
  uint32_t GetCapacity() override { return inner_.GetCapacity(); }
  uint32_t Tell() override { return inner_.Tell(); }
  bool Unlock() override { return true; }

 private:
  KaMemStream inner_;
};

}  // namespace edit_testing
