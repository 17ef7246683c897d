// The dialogue tables: the bytes before the first zero byte are the text table "strings", the
// bytes after it the resource "dialogs", both read by a dialogue manager as the game builds one.
// Then over every definition read: an ask phrase for every other one, a start, a few updates, an
// alias between two of its speakers, a skip and updates to the end. No game form exists, so
// the manager acts on nothing beyond itself and its windows.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/dialogue/dialog_manager.h"
#include "tests/support/text_xml_resource.h"

namespace {

void Play(cDialogManager& manager)
{
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& [group, dialogues] : manager.GetTable().GetGroups())
        for (const auto& entry : dialogues)
            names.emplace_back(group, entry.first);
    ReportFuzzRead(names.size());
    // Each definition costs a few updates: a table of thousands stays within the time limit.
    if (names.size() > 64)
        names.resize(64);
    for (size_t i = 0; i < names.size(); ++i) {
        const auto& [group, name] = names[i];
        if (i % 2 == 1)
            manager.SetAskPhrase(group, "heroine", name);
        const std::vector<DialogueLine> lines = manager.GetTable().Get(group, name).lines;
        manager.SetSkipKeep(static_cast<int>(i % 3));
        manager.Start(group, name);
        for (int frame = 0; frame < 3; ++frame)
            manager.Update(0.1f);
        if (lines.size() >= 2)
            manager.SetSpeakerAlias(lines.back().speaker, manager.GetWindowName(lines.front().speaker));
        manager.Skip();
        for (int frame = 0; frame < 4 && manager.IsActive(); ++frame)
            manager.Update(0.1f);
        (void)manager.IsIdleWithCharacters();
        (void)manager.IsPointerOverClickObject();
        manager.Stop();
    }
}

} // namespace

std::vector<cFuzzSeed> FuzzSeeds()
{
    const std::string strings = "<s><group name=\"menu\"><group name=\"m\"/></group><group name=\"dialogs\">"
                                "<group name=\"loc\"><d name=\"talk\"><l name=\" guard \" text=\"Hi\"/>"
                                "<l name=\"heroine\" text=\"H\xC3\xA9llo\"/></d><d name=\"talk\"><l name=\"guard\"/></d>"
                                "</group><group><d><l/></d></group></group></s>";
    const std::string dialogs = "<d><group name=\"loc\"><dialog name=\"talk\"><line name=\"heroine\" text_id=\"a/b/c\" "
                                "anim=\"smile\"/><line name=\"guard\" text_id=\"x\" anim=\"\"/></dialog>"
                                "<dialog name=\"one\"><line name=\"heroine\" anim=\"frown\"/></dialog></group></d>";
    return {
        {"both.bin", strings + std::string(1, '\0') + dialogs},
        {"strings_only.bin", strings},
        {"dialogs_only.bin", std::string(1, '\0') + dialogs},
        {"no_dialogs_group.bin", "<s><group name=\"menu\"/></s>" + std::string(1, '\0') + "<d/>"},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(bytes.find('\0'), bytes.size());
    StartFuzzRun();
    {
        cTextXmlResource strings("strings", bytes.substr(0, split));
        cTextXmlResource dialogs("dialogs", split < bytes.size() ? bytes.substr(split + 1) : std::string());
        cDialogManager manager(nullptr);
        manager.Show();
        manager.Update(0.1f);
        Play(manager);
    }
    EndFuzzRun();
    return 0;
}
