// Reading the text of a profile list as the desktop's key files are read: what Firefox and
// Thunderbird write, and the variations other tools leave in it.
#include "platform/linux/profiles_ini.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using platform::linux_profiles::ListedProfile;
using platform::linux_profiles::ListProblem;
using platform::linux_profiles::ParseProfileList;

std::vector<ListedProfile> Profiles(const std::string& text) {
  auto parsed = ParseProfileList(text);
  const auto* problem = std::get_if<ListProblem>(&parsed);
  EXPECT_EQ(problem, nullptr) << (problem != nullptr ? problem->message : "");
  return problem != nullptr ? std::vector<ListedProfile>()
                            : std::get<std::vector<ListedProfile>>(parsed);
}

TEST(ProfileListText, LinesAsKeyFilesAllowThem) {
  // CR LF endings, comments, blank lines, blanks around '=' and after "]", localized keys, a
  // group that comes back and a key given twice (the last value counts), a value kept as written.
  const std::vector<ListedProfile> profiles = Profiles(
      "# written by hand\r\n"
      "\r\n"
      "[Profile0]  \r\n"
      "  Name = first\r\n"
      "Name[de]=erste\r\n"
      "Path=a.one\r\n"
      "[General]\n"
      "Version=2\n"
      "[Profile0]\n"
      "Path =  b.two  \n"
      "[Profile1]\n"
      "IsRelative=0\n"
      "Path=/abs/x\\ty\n"
      "[Profile2]\n"
      "Name=no path\n");
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].name, "first");
  EXPECT_EQ(profiles[0].path, "b.two  ");
  EXPECT_TRUE(profiles[0].isRelative);
  EXPECT_EQ(profiles[1].path, "/abs/x\\ty");
  EXPECT_FALSE(profiles[1].isRelative);
}

TEST(ProfileListText, WhatIsNoKeyFileIsAProblem) {
  for (const std::string text :
       {"[Profile0\nPath=a\n", "Path=before-any-group\n", "[Profile0]\njust words\n",
        "[Profile0]\n=value\n", "[Profile0]\nName]x=1\n", "[Profile0] x\nPath=a\n",
        "[General]\nEncoding=ISO-8859-1\n"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(std::holds_alternative<ListProblem>(ParseProfileList(text)));
  }
  EXPECT_EQ(Profiles("[General]\nEncoding=UTF-8\n[Profile0]\nPath=a\n").size(), 1u);
}

}  // namespace
