#include "engine/core/entry.h"

#include <cstring>
#include <memory>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/singletone_base.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "platform/window/platform_window.h"

namespace {

void ShowSettingsMessageBox(const std::string& text, const std::string& caption)
{
    ShowSystemMessageBox(caption, text);
}

void ChooseDataRoot()
{
    if (!cDirectoryListing("*data*").IsEmpty())
        return;
    if (!cDirectoryListing("resources.dat").IsEmpty())
        return;
    SetCurrentDir(GetModuleDir());
}

} // namespace

int WinMain(void* instance, void*, const char* commandLine, int showCommand)
{
    ClearLanguageForced();
    ChooseDataRoot();
    TakeLanguageFromCommandLine(commandLine);
    // SIGTERM and SIGINT end the main loop through its usual exit path.
    InstallTerminationHandlers();
    // The settings' "Can not create profile folder" box is the system's message box.
    cSettings::SetMessageBoxHook(&ShowSettingsMessageBox);

    cAppStartParams params;
    params.m_instance = instance;
    params.m_showCommand = showCommand;
    params.m_parentWindow = nullptr;
    params.m_commandLine = commandLine;
    params.m_singleInstance = 1;
    const int result = GameMain(&params);
    if (result == 0)
        OpenBetaPageAtExit();
    SingletoneBase::DestroyAll();
    return result;
}

bool ReadBetaPageText(std::string& text)
{
    text.clear();
    // Only beta builds ship the file; its absence is the normal case and logs nothing.
    if (!EntryExists("beta_url.txt"))
        return false;
    cFileStream file("beta_url.txt", 3, 2, 2);
    if (!file.IsOpen())
        return false;
    const uint32_t size = file.GetSize();
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    const uint32_t read = file.Read(buffer.get(), size);
    buffer[read] = 0;
    text = buffer.get();
    return true;
}

void OpenBetaPageAtExit()
{
    std::string text;
    if (ReadBetaPageText(text))
        OpenInShell(text);
}
