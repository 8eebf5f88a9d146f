/*
 * Checks parseFirstValue and the decoders for device API documents. A table fixes which bodies
 * parse and how deep they may nest, while a fuzz run passes mutated bodies to checkDecoders, which
 * holds each accepted result against the JSON it came from.
 */
#include "netscan/documents.h"

#include <gtest/gtest.h>

#include "base/fuzz_test_util.h"

namespace fixdesk::netscan {
namespace {

// A document that decodes holds what its members say; one that does not is refused, never a crash.
void checkDecoders(const std::string& body) {
  auto doc = parseFirstValue(body);
  if (!doc) return;
  const bool objectOrNull = doc->is_object() || doc->is_null();
  if (auto info = decodeSystemInfo(*doc)) {
    EXPECT_TRUE(objectOrNull) << base::testing::hexOf(body);
  }
  if (auto entries = decodeNetworkStatus(*doc)) {
    EXPECT_TRUE(doc->is_array() || doc->is_null()) << base::testing::hexOf(body);
    // Null decodes as well, to an empty list; an array gives one entry for each element, null
    // elements included.
    if (doc->is_array()) {
      EXPECT_EQ(entries->size(), doc->size());
    }
  }
  // Only true is compared, since false also results from a missing or null member, where there may
  // be nothing to look up.
  if (auto busy = decodeInProgress(*doc); busy && *busy) {
    EXPECT_EQ(doc->at("in_progress"), true) << base::testing::hexOf(body);
  }
}

TEST(DeviceApiDocuments, FirstValueWithinItsDepth) {
  const struct {
    const char* name;
    std::string body;
    bool parsed;
  } cases[] = {
      {"value and a line feed", "{\"in_progress\": true}\n", true},
      {"value and more text", "[] and more", true},
      {"not JSON", "<html>", false},
      {"sixteen levels", std::string(16, '[') + std::string(16, ']'), true},
      {"seventeen levels", std::string(17, '[') + std::string(17, ']'), false},
      {"a megabyte of brackets", std::string(1 << 20, '['), false},
  };
  // Sixteen and seventeen levels lie on either side of kMaxDocumentDepth; the text after a
  // complete value must not matter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseFirstValue(c.body).has_value(), c.parsed);
  }
}

TEST(DeviceApiDocuments, SurviveMutatedBodies) {
  const auto seeds = base::testing::readCorpus(FIXDESK_DEVICE_API_CORPUS);
  ASSERT_GE(seeds.size(), 5u);
  // The member names steer mutations towards keys the decoders read, and the 40 brackets pass the
  // depth limit of 16 in one piece.
  const std::vector<std::string> tokens = {"{",
                                           "}",
                                           "[",
                                           "]",
                                           "\"",
                                           ":",
                                           ",",
                                           "null",
                                           "true",
                                           "false",
                                           "0",
                                           "-1e999",
                                           "1.5",
                                           "\\u0000",
                                           "\\ud800",
                                           "\\\"",
                                           "\"device\":",
                                           "\"software\":",
                                           "\"pretty_model_name\":",
                                           "\"in_progress\":",
                                           "\"mac\":",
                                           "\"code\":",
                                           std::string(40, '['),
                                           "\xef\xbb\xbf",
                                           "\xc3\x28"};
  const auto run = base::testing::fuzz(seeds, tokens, {}, checkDecoders);
  EXPECT_GT(run.rounds, seeds.size());
}

}  // namespace
}  // namespace fixdesk::netscan
