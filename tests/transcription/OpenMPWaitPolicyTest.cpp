/*
 * Checks how a lookup of environment variables answers when the OpenMP wait policy may be supplied
 * by the program instead of the user. The tests build small environment blocks and pass them in,
 * so the real environment of the process is neither read nor changed by them. One table covers the
 * answers by name, and the tests after it cover a null block and the question of who chooses the
 * policy.
 */
#include "transcription/OpenMPWaitPolicy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace rezuror {
namespace {

// An environment block as the C library holds it.
class Environment {
public:
    explicit Environment(std::vector<std::string> entries) : entries_(std::move(entries))
    {
        for (std::string& entry : entries_)
            block_.push_back(entry.data());
        // A null pointer ends the block, as in environ. With no entries the block is this pointer
        // alone.
        block_.push_back(nullptr);
    }
    char** block() { return block_.data(); }

private:
    // block_ points into these strings, so they must stay unchanged and alive for as long as the
    // block is in use.
    std::vector<std::string> entries_;
    std::vector<char*> block_;
};

struct AnswerCase {
    const char* name;
    std::vector<std::string> environment;
    const char* asked;
    const char* expected; // nullptr: no value
};

class OpenMPWaitPolicyAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(OpenMPWaitPolicyAnswerTest, AnswersAsTheEnvironmentOrThePolicySays)
{
    Environment environment(GetParam().environment);
    const char* answer = OpenMPWaitPolicy::answer(GetParam().asked, environment.block());
    // Null means no value, which differs from the empty string expected for "OMP_WAIT_POLICY=".
    // The message is streamed only on failure, when answer is not null.
    if (GetParam().expected == nullptr)
        EXPECT_EQ(answer, nullptr) << answer;
    else
        EXPECT_STREQ(answer, GetParam().expected);
}

// A name matches only if the equals sign follows it directly: asked for LANG, neither
// "LANGUAGE=de" nor a bare "LANG" gives a value.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenMPWaitPolicyAnswerTest,
    testing::Values(
        AnswerCase{"unsetPolicyIsPassive", {"HOME=/home/user"}, "OMP_WAIT_POLICY", "passive"},
        AnswerCase{"emptyEnvironmentIsPassive", {}, "OMP_WAIT_POLICY", "passive"},
        AnswerCase{"usersPolicyIsKept", {"OMP_WAIT_POLICY=active"}, "OMP_WAIT_POLICY", "active"},
        AnswerCase{"usersEmptyPolicyIsKept", {"OMP_WAIT_POLICY="}, "OMP_WAIT_POLICY", ""},
        AnswerCase{"usersSpinCountLeavesThePolicyUnset",
                   {"GOMP_SPINCOUNT=10000"},
                   "OMP_WAIT_POLICY",
                   nullptr},
        AnswerCase{"spinCountIsNeverInvented", {}, "GOMP_SPINCOUNT", nullptr},
        AnswerCase{"otherNamesAreLookedUp", {"A=1", "LANG=C.UTF-8"}, "LANG", "C.UTF-8"},
        AnswerCase{"firstEntryWins", {"LANG=first", "LANG=second"}, "LANG", "first"},
        AnswerCase{"aLongerNameIsAnotherName",
                   {"OMP_WAIT_POLICY_X=active"},
                   "OMP_WAIT_POLICY",
                   "passive"},
        AnswerCase{"aPrefixIsAnotherName", {"LANGUAGE=de"}, "LANG", nullptr},
        AnswerCase{"anEntryWithoutValueSignIsNoValue", {"LANG"}, "LANG", nullptr},
        AnswerCase{"anEmptyNameHasNoValue", {"=x"}, "", nullptr},
        AnswerCase{"anUnsetNameHasNoValue", {"A=1"}, "B", nullptr}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(OpenMPWaitPolicyTest, WithoutAnEnvironmentOnlyThePolicyHasAValue)
{
    // Before the C library has set its environment up, a library's constructor may ask.
    EXPECT_STREQ(OpenMPWaitPolicy::answer("OMP_WAIT_POLICY", nullptr), "passive");
    EXPECT_EQ(OpenMPWaitPolicy::answer("HOME", nullptr), nullptr);
}

TEST(OpenMPWaitPolicyTest, TheProgramChoosesOnlyWhenTheUserSetNeither)
{
    Environment none({"HOME=/home/user"});
    Environment policy({"OMP_WAIT_POLICY=active"});
    // Zero is still a setting: the presence of the variable decides, not its value.
    Environment spinCount({"GOMP_SPINCOUNT=0"});
    EXPECT_TRUE(OpenMPWaitPolicy::choosesForTheUser(none.block()));
    EXPECT_FALSE(OpenMPWaitPolicy::choosesForTheUser(policy.block()));
    EXPECT_FALSE(OpenMPWaitPolicy::choosesForTheUser(spinCount.block()));
}

} // namespace
} // namespace rezuror
