/*
 * Checks ResolveUrlReference against a table of references, all resolved against one base that has
 * a scheme, an authority, a path with a ';' parameter and a query. It also covers bases that have
 * no path.
 */
#include "common/http/UrlReference.h"

#include <gtest/gtest.h>

namespace {

// The normal and abnormal examples of RFC 3986 section 5.4, and the forms
// servers send in Location headers.
TEST(UrlReference, ResolvesAgainstTheRequestUrl) {
  // The last segment "d;p" is what relative references replace; the query "q" survives only an
  // empty or fragment-only reference.
  const std::string base = "http://a/b/c/d;p?q";
  const struct {
    const char* reference;
    const char* resolved;
  } cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"https://other:8443/x/../y?z", "https://other:8443/y?z"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveUrlReference(base, c.reference), c.resolved) << c.reference;
}

TEST(UrlReference, BaseWithoutPath) {
  // With no base path, a relative file gets a leading '/', and a query-only reference keeps the
  // empty path, so no '/' comes before '?'.
  EXPECT_EQ(ResolveUrlReference("http://host:81", "file.bin"), "http://host:81/file.bin");
  EXPECT_EQ(ResolveUrlReference("http://host:81?q", "?r"), "http://host:81?r");
}

}  // namespace
