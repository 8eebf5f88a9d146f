#include "base/json_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace fixdesk::base::json {
namespace {

// A whole-number field takes whole numbers it can hold and nothing else: the library would cut a
// fraction off, and a number beyond the field's range does not fit it at all.
TEST(JsonFields, AWholeNumberFieldTakesOnlyWholeNumbersInItsRange) {
  const struct {
    const char* value;
    bool taken;
  } cases[] = {
      {"5", true},
      {"-1", true},
      {"9223372036854775807", true},
      {"9223372036854775808", false},
      {"1.5", false},
      {"2.0", false},
      {"1e30", false},
      {"\"5\"", false},
      {"true", false},
  };
  for (const auto& c : cases) {
    const auto j = Json::parse(std::string(R"({"n":)") + c.value + "}");
    std::int64_t field = 0;
    if (c.taken) {
      EXPECT_NO_THROW(read(j, "n", field)) << c.value;
      EXPECT_EQ(Json(field).dump(), c.value);
    } else {
      EXPECT_THROW(read(j, "n", field), Json::type_error) << c.value;
    }
  }
  int small = 0;
  EXPECT_THROW(read(Json::parse(R"({"n":4294967296})"), "n", small), Json::type_error);
  std::uint32_t count = 0;
  EXPECT_THROW(read(Json::parse(R"({"n":-1})"), "n", count), Json::type_error);
}

}  // namespace
}  // namespace fixdesk::base::json
