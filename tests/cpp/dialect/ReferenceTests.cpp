/*
 * Tests Reference: the constructor throws std::invalid_argument for an empty meta key but accepts
 * an empty structure type and name, and equality and std::hash both depend on all three strings,
 * so references can serve as unordered_map keys.
 */
#include "dialect/Reference.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_map>

namespace {

TEST(ReferenceTest, ConstructorRequiresAMetaKey) {
  try {
    Reference("", "document_part", "Chapter");
    FAIL() << "no error for an empty meta key";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "The 'meta_key' field is required.");
  }
  const Reference reference("label", "", "");
  EXPECT_EQ(reference.metaKey, "label");
}

TEST(ReferenceTest, EqualityAndHashCoverAllThreeStrings) {
  const Reference base("label", "document_part", "Chapter");
  const Reference differing[] = {
      {"id", "document_part", "Chapter"}, {"label", "kobject", "Chapter"}, {"label", "document_part", "Section"}};
  for (const Reference& other : differing) {
    SCOPED_TRACE(other.metaKey + "/" + other.structureType + "/" + other.structureName);
    EXPECT_FALSE(base == other);
  }
  const Reference same("label", "document_part", "Chapter");
  EXPECT_TRUE(base == same);
  EXPECT_EQ(std::hash<Reference>{}(base), std::hash<Reference>{}(same));

  // base and same are equal, so writing through both touches one entry: the map ends with two
  // entries, and base's value is 3, the last one written.
  std::unordered_map<Reference, int> byReference;
  byReference[base] = 1;
  byReference[differing[2]] = 2;
  byReference[same] = 3;
  EXPECT_EQ(byReference.size(), 2u);
  EXPECT_EQ(byReference.at(base), 3);
}

}  // namespace
