#include "engine/core/property_set.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// An owner with the built-in "sort" (set and get) and "collision" (set only), as objects have.
class cOwner : public cPropertyOwner {
public:
    // The counter goes up before the id is looked at, so refused requests count as well; the tests
    // rely on this to see whether the owner was asked at all.
    bool OnSetProperty(int32_t id, const std::string& text) override
    {
        ++m_setCalls;
        if (id == PROPERTY_SORT) {
            m_sort = std::atoi(text.c_str());
            return true;
        }
        if (id == PROPERTY_COLLISION) {
            m_collision = text;
            return true;
        }
        return false;
    }
    // Collision is refused here although OnSetProperty accepts it, which gives the tests a
    // built-in that can be written but not read back.
    bool OnGetProperty(int32_t id, std::string& text) override
    {
        ++m_getCalls;
        if (id == PROPERTY_SORT) {
            text = std::to_string(m_sort);
            return true;
        }
        return false;
    }
    void OnEnabledChanged() override { ++m_enabledChanges; }

    int m_sort = 0;
    std::string m_collision;
    int m_setCalls = 0;
    int m_getCalls = 0;
    int m_enabledChanges = 0;
};

// Getter and setter pairs in the shapes the member binders take: values by copy, strings by const
// reference on the way in.
class cAccessors {
public:
    bool IsChecked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }
    float GetVolume() const { return m_volume; }
    void SetVolume(float volume) { m_volume = volume; }
    std::string GetScene() const { return m_scene; }
    void SetScene(const std::string& scene) { m_scene = scene; }
    int32_t GetCount() const { return m_count; }
    void SetCount(int32_t count) { m_count = count; }
    std::wstring GetCaption() const { return m_caption; }
    void SetCaption(const std::wstring& caption) { m_caption = caption; }

    int32_t m_count = 0;
    std::wstring m_caption;
    bool m_checked = false;
    float m_volume = 0.0f;
    std::string m_scene;
};

// Adds nothing, but makes the object's type differ from the class of the member pointers, so the
// binders must accept a base class accessor on a derived object.
class cDerivedAccessors : public cAccessors {};

std::string Text(cPropertySet& set, const std::string& name)
{
    return GetPropertyValue(set, name);
}

} // namespace

TEST(PropertyNameRegistry, BuiltInNamesHoldTheirIdsAndNewNamesNeverCollide)
{
    cPropertyNameRegistry* registry = GetPropertyNameRegistry();
    // The position of a name in the built-in table has to equal its id constant, so the order of
    // the table matters.
    for (int32_t id = 0; id < PROPERTY_BUILT_IN_COUNT; ++id)
        EXPECT_EQ(registry->GetId(kBuiltInPropertyNames[id]), id) << kBuiltInPropertyNames[id];
    // Settings keys are interned long before any object exists.
    const int32_t width = registry->GetId("video.width");
    EXPECT_GE(width, PROPERTY_BUILT_IN_COUNT);
    EXPECT_EQ(registry->GetId("video.width"), width);
    EXPECT_EQ(GetPropertyId("sort"), PROPERTY_SORT);
    // Names are case-sensitive: "Sort" gets an id of its own.
    EXPECT_NE(registry->GetId("Sort"), PROPERTY_SORT);
}

TEST(PropertyNameRegistry, ConcurrentInterningGivesEachNameOneUniqueId)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 300;
    // Both dimensions are sized before a thread starts, and each thread writes only its own row,
    // so the results need no lock.
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ids] {
            // Every thread interns the same names, in a different order.
            for (int i = 0; i < kNames; ++i) {
                // 7 and 300 share no factor, so each thread visits every n exactly once. Thread 0
                // begins 0, 7, 14 and thread 1 begins 31, 38, 45, which makes the threads race for
                // new names in different places.
                const int n = (i * 7 + t * 31) % kNames;
                ids[t][n] = GetPropertyId("concurrent_name_" + std::to_string(n));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> distinct;
    for (int n = 0; n < kNames; ++n) {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(ids[t][n], ids[0][n]) << n;
        EXPECT_GE(ids[0][n], PROPERTY_BUILT_IN_COUNT);
        distinct.insert(ids[0][n]);
    }
    // Agreement between threads is not enough: 300 different ids also show that no two names were
    // given the same one.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames));
}

TEST(PropertySet, RequestsGoToBinderThenOwnerThenPlainText)
{
    cOwner owner;
    cPropertySet set(&owner);
    // The owner parses the leading digits, so the text read back is its own number "12" and not
    // the "12abc" that was passed in.
    SetPropertyValue(set, "sort", "12abc");
    EXPECT_EQ(owner.m_sort, 12);
    EXPECT_EQ(Text(set, "sort"), "12");
    EXPECT_FALSE(set.HasEntry(PROPERTY_SORT));

    // The owner is asked, as its second call after "sort", and refuses; the text then becomes an
    // entry in the set.
    SetPropertyValue(set, "variants", "a b c");
    EXPECT_EQ(owner.m_setCalls, 2);
    EXPECT_EQ(Text(set, "variants"), "a b c");
    SetPropertyValue(set, "variants", "d");
    EXPECT_EQ(owner.m_setCalls, 2) << "an entry answers without the owner";
    EXPECT_EQ(Text(set, "variants"), "d");
    EXPECT_EQ(Text(set, "never_set"), "");

    std::string out = "default";
    // An unanswered Get leaves the output as it was, which is how callers keep a default; Text
    // starts from nothing and returns an empty string.
    set.Get(GetPropertyId("never_set"), out);
    EXPECT_EQ(out, "default");

    set.SetEnabled(false);
    EXPECT_FALSE(set.m_enabled);
    EXPECT_EQ(owner.m_enabledChanges, 1);
}

TEST(PropertySet, GetOfASetOnlyBuiltInLeavesTheOwnerInCharge)
{
    cOwner owner;
    cPropertySet set(&owner);
    // "collision" is written only: the owner does not answer Get for it.
    EXPECT_EQ(Text(set, "collision"), "");
    // A failed read must not leave an empty entry behind, because that entry would answer the next
    // Set and keep "box" from the owner.
    EXPECT_FALSE(set.HasEntry(PROPERTY_COLLISION));
    SetPropertyValue(set, "collision", "box");
    EXPECT_EQ(owner.m_collision, "box");

    // An unknown id read first and then set is stored as text.
    EXPECT_EQ(Text(set, "read_first"), "");
    SetPropertyValue(set, "read_first", "x");
    EXPECT_EQ(Text(set, "read_first"), "x");
}

TEST(PropertySet, BinderKindsRoundTripTheirTextForms)
{
    cOwner owner;
    cPropertySet set(&owner);
    bool flag = false;
    int32_t number = 0;
    float ratio = 0.0f;
    uint32_t colour = 0;
    cDerivedAccessors accessors;
    set.BindBoolVariable("flag", &flag);
    set.BindInt("number", &number);
    set.BindFloat("ratio", &ratio);
    set.BindHex("colour", &colour);
    set.BindBool("checked", &accessors, &cAccessors::IsChecked, &cAccessors::SetChecked);
    set.BindBoolMember("checked_member", &accessors, &cAccessors::IsChecked, &cAccessors::SetChecked);
    set.BindFloatMember("volume", &accessors, &cAccessors::GetVolume, &cAccessors::SetVolume);
    set.BindString("scene", &accessors, &cAccessors::GetScene, &cAccessors::SetScene);
    set.BindStringMember("scene_member", &accessors, &cAccessors::GetScene, &cAccessors::SetScene);
    set.BindIntMember("count", &accessors, &cAccessors::GetCount, &cAccessors::SetCount);
    set.BindIntSetter("count_setter", &accessors, &cAccessors::GetCount, &cAccessors::SetCount);
    set.BindWideStringMember("caption", &accessors, &cAccessors::GetCaption, &cAccessors::SetCaption);

    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };
    // The cases run in order on shared variables. Booleans are true only for exactly "1" or
    // "true"; integers keep the leading number, so "7up" gives 7 and "abc" gives 0; floats come
    // back with six decimals; hexadecimal accepts a 0x prefix but is written in lower case without
    // it.
    const Case cases[] = {
        {"flag", "1", "true"},           {"flag", "true", "true"},       {"flag", "True", "false"},
        {"flag", "yes", "false"},        {"flag", "", "false"},          {"number", "-42", "-42"},
        {"number", "7up", "7"},          {"number", "abc", "0"},         {"ratio", "0.5", "0.500000"},
        {"ratio", "x", "0.000000"},      {"colour", "ff00FF00", "ff00ff00"}, {"colour", "0x1A", "1a"},
        {"checked", "1", "true"},        {"checked", "TRUE", "false"},   {"checked_member", "true", "true"},
        {"volume", "0.7", "0.700000"},   {"scene", "a\nb", "a\nb"},    {"scene_member", "c", "c"},
        {"count", "12x", "12"},          {"count_setter", "-3", "-3"},   {"caption", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SetPropertyValue(set, c.name, c.in);
        EXPECT_EQ(Text(set, c.name), c.out) << c.name << " <- " << c.in;
    }
    // Hexadecimal text that does not scan keeps the value.
    SetPropertyValue(set, "colour", "zz");
    // 0x1A is left from the last colour case, and the number below is 0 because "abc" was its last
    // input.
    EXPECT_EQ(colour, 0x1Au);
    EXPECT_EQ(number, 0);
    EXPECT_FLOAT_EQ(accessors.m_volume, 0.7f);
    EXPECT_EQ(accessors.m_caption, (std::wstring{0xE9, L't', 0xE9}));  // UTF-16 at the accessors
    EXPECT_EQ(owner.m_setCalls, 0) << "bound properties never reach the owner";

    // Typed values of the binder's own kind are taken, other kinds ignored.
    cPropertyHandle& slot = set.GetSlot(GetPropertyId("number"));
    // The int32_t 9 matches the binder's kind and is stored; the string "3" is ignored, not
    // parsed, so 9 remains.
    slot->SetValue(int32_t(9));
    slot->SetValue(std::string("3"));
    cPropertyValue value;
    slot->GetValue(value);
    EXPECT_EQ(std::get<int32_t>(value), 9);
    // Wide text travels as UTF-8 in typed values too.
    cPropertyHandle& caption = set.GetSlot(GetPropertyId("caption"));
    // These three UTF-8 bytes encode the single character U+20AC, so the wide string holds one
    // element.
    caption->SetValue(std::string("\xE2\x82\xAC"));
    EXPECT_EQ(accessors.m_caption, std::wstring(1, wchar_t(0x20AC)));
    caption->GetValue(value);
    EXPECT_EQ(std::get<std::string>(value), "\xE2\x82\xAC");
}

TEST(PropertySet, AccessorPairsMayLackOneSide)
{
    cPropertySet set(nullptr);
    cAccessors accessors;
    set.BindString("write_only", &accessors, nullptr, &cAccessors::SetScene);
    set.BindBool("read_only", &accessors, &cAccessors::IsChecked, nullptr);
    SetPropertyValue(set, "write_only", "scene_a");
    EXPECT_EQ(accessors.m_scene, "scene_a");
    std::string out = "kept";
    // With no getter the binder leaves the output untouched, even though the write went through.
    set.Get(GetPropertyId("write_only"), out);
    EXPECT_EQ(out, "kept");
    // With no setter the write is dropped, and the getter still reports the old value.
    SetPropertyValue(set, "read_only", "true");
    EXPECT_FALSE(accessors.m_checked);
    EXPECT_EQ(Text(set, "read_only"), "false");
}

TEST(PropertySet, BindingTakesTheValueSetBefore)
{
    cOwner owner;
    cPropertySet set(&owner);
    SetPropertyValue(set, "frames", "3");
    int32_t frames = 60;
    // Binding pushes the earlier text "3" into the variable, replacing its initial 60.
    set.BindInt("frames", &frames);
    EXPECT_EQ(frames, 3);

    // A property without an earlier value keeps the member's default.
    int32_t fresh = 8;
    set.BindInt("frames_per_line", &fresh);
    EXPECT_EQ(fresh, 8);

    // Rebinding hands the first member's value on.
    int32_t second = 0;
    // The new binder takes 3 from the old one and replaces it, so the later "5" reaches only the
    // second variable.
    set.BindInt("frames", &second);
    EXPECT_EQ(second, 3);
    SetPropertyValue(set, "frames", "5");
    EXPECT_EQ(second, 5);
    EXPECT_EQ(frames, 3);
}
