/*
 * Resolves a symbolic link to the file a replacement must overwrite.
 */
#include "common/replace/LinkTarget.h"

#include <filesystem>

#include "common/text/Utf.h"

std::u16string ReplacementTarget(const std::u16string& path) {
  std::error_code ec;
  const std::filesystem::path native(WideToUtf8(path));
  if (!std::filesystem::is_symlink(native, ec)) return path;
  const std::filesystem::path real = std::filesystem::canonical(native, ec);
  // A dangling link makes canonical fail, so path itself is returned.
  return ec ? path : Utf8ToWide(real.string());
}
