/*
 * Picks the localisation to mount, carries out packing runs from the command line and applies
 * game_config. ParseCommandLine either mounts extra localisations or starts a packing run; both
 * kinds of run gather a cSourceSet and send each folder through PackOne, which builds a temporary
 * file and moves it into place. LoadGameConfig walks the document's sections and hands their
 * values to the text manager, the settings, the language or the target behind g_target. A target
 * must therefore be installed before game_config is loaded. Packing also changes the resource
 * manager's mounts as it goes.
 */
#include "engine/framework/framework_utils.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/stream.h"
#include "engine/core/text_convert.h"
#include "engine/core/xml.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/text_manager.h"
#include "engine/resources/xml_resource.h"

// ---- game_config target ----------------------------------------------------------------------

void cGameConfigTarget::SetTextSwitches(bool, bool) {}
void cGameConfigTarget::AddFont(int, const std::string&, bool) {}
void cGameConfigTarget::AddCursorModel(const std::string&, const std::string&) {}
void cGameConfigTarget::SetCursorHotSpot(const std::string&, float, float, float) {}

namespace {
cGameConfigTarget g_defaultTarget;
// Points at a target from the start, so game_config can be loaded before one is installed; its
// fonts, cursors and switches then go nowhere.
cGameConfigTarget* g_target = &g_defaultTarget;

// Looks at the folders of the listing only, so a plain file of that name does not count.
bool FolderExists(const std::string& name) { return !cDirectoryListing(name).m_folders.empty(); }

// Forwards to a file and remembers whether any write fell short (a full disk, an I/O
// error), which the pack writer itself does not report.
class cCheckedFileStream : public cStream {
public:
    explicit cCheckedFileStream(const std::string& path)
        : m_file(path, 0, 6, 2)
    {
    }

    bool IsOpen() const { return m_file.IsOpen(); }
    bool HasFailed() const { return m_failed; }

    bool IsEOF() override { return m_file.IsEOF(); }
    uint32_t GetSize() override { return m_file.GetSize(); }
    void SetSize(uint32_t n) override
    {
        m_file.SetSize(n);
        // The call returns nothing, so reading the size back is how a refused resize is noticed.
        if (m_file.GetSize() != n)
            m_failed = true;
    }
    uint32_t Read(void* buffer, uint32_t n) override { return m_file.Read(buffer, n); }
    uint32_t Write(const void* buffer, uint32_t n) override
    {
        const uint32_t written = m_file.Write(buffer, n);
        if (written != n)
            m_failed = true;
        return written;
    }
    uint32_t Seek(int32_t offset, int origin) override { return m_file.Seek(offset, origin); }
    // Some errors show only when the file is flushed, so PackOne calls this before it asks
    // HasFailed.
    void Flush()
    {
        if (!m_file.Flush())
            m_failed = true;
    }

private:
    cFileStream m_file;
    // Stays set once raised: a later write that succeeds cannot hide an earlier one that fell
    // short.
    bool m_failed = false;
};

// The entries of the data root a packing run reads: what the start-up mounts and every
// folder a run packs. A pack written over one of them would destroy its own input.
class cSourceSet {
public:
    // Takes folders and files alike, since a source may be a loose folder or a finished pack. A
    // mask that matches nothing adds nothing.
    void AddMask(const std::string& mask)
    {
        const cDirectoryListing listing(mask);
        for (const std::string& folder : listing.m_folders)
            m_paths.push_back(ToSystemPath(folder));
        for (const cPath& file : listing.m_files)
            m_paths.push_back(ToSystemPath(file.m_fullPath));
    }

    // The source the target would overwrite, or empty.
    std::string Find(const std::string& target) const
    {
        const std::string systemTarget = ToSystemPath(target);
        for (const std::string& source : m_paths) {
            std::error_code error;
            // Compares the entries on disk rather than their spelling, so "data" and "./data"
            // count as one. A target that does not exist yet gives an error and false, which means
            // no conflict.
            if (std::filesystem::equivalent(systemTarget, source, error))
                return source;
        }
        return std::string();
    }

private:
    std::vector<std::string> m_paths;
};

// Keeps the slash, so a name can be appended directly: "out/data" gives "out/", and "data" gives
// an empty string, which means the current folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes the mount `source` as a pack at `target`. When `mount` is set the folder is
// mounted for the purpose and unmounted afterwards. False (logged) when it could not.
bool PackOne(const cSourceSet& sources, const std::string& source, const std::string& target, int method,
             bool mount)
{
    // Both refusals come before the temporary file is created, so they leave nothing on disk to
    // clean up.
    const std::string overwritten = sources.Find(target);
    if (!overwritten.empty()) {
        ENGINE_LOG(LOG_ERROR, "Pack \"%s\" not written: it is \"%s\", a source of this run", target.c_str(),
                   FromSystemPath(overwritten).c_str());
        return false;
    }
    if (FolderExists(target)) {
        ENGINE_LOG(LOG_ERROR, "Pack \"%s\" not written: a folder of that name exists", target.c_str());
        return false;
    }
    // Lies in the target's own folder, so the final move stays within it. Every pack for one
    // folder uses this same name, so packs must be written one after another.
    const std::string temp = FolderOf(target) + "temp_file";
    bool ok = true;
    std::string why;
    {
        // The inner block ends the stream's life before the file is moved or deleted below; on
        // Windows an open file can block either.
        cCheckedFileStream stream(temp);
        if (!stream.IsOpen()) {
            ENGINE_LOG(LOG_ERROR, "Pack \"%s\" not written: cannot create \"%s\"", target.c_str(), temp.c_str());
            return false;
        }
        cResourceManager* manager = GetResourceManager();
        if (mount)
            manager->AddResourceFile(source);
        if (!manager->BuildResourceFile(source, stream, method)) {
            ok = false;
            why = "nothing is mounted under that name";
        }
        // Done after a failed build as well, so this folder does not stay mounted while the next
        // one is packed.
        if (mount)
            manager->RemoveResourceFile(source);
        stream.Flush();
        // Checked only while all is well, so an earlier reason is the one that gets logged.
        if (ok && stream.HasFailed()) {
            ok = false;
            why = "writing the file failed";
        }
    }
    // A pack already at the target is left alone until the new one is complete. A failed move
    // falls through to the clean-up below, like a failed build.
    if (ok && !MoveFileAt(temp, target)) {
        ok = false;
        why = "the finished file could not be moved into place";
    }
    if (!ok) {
        DeleteFileAt(temp);
        ENGINE_LOG(LOG_ERROR, "Pack \"%s\" from \"%s\" not written: %s", target.c_str(), source.c_str(),
                   why.c_str());
    }
    return ok;
}

// Creates the output folder; false (logged) when it does not exist afterwards.
bool PrepareOutput(bool swapBytes, const std::string& output)
{
    // Set before the first pack of the run is written, so that all of them get the same byte
    // order.
    SetByteSwap(swapBytes);
    if (!CreateDirectoryTree(output)) {
        ENGINE_LOG(LOG_ERROR, "Packing stopped: output folder \"%s\" cannot be created", output.c_str());
        return false;
    }
    return true;
}

// Method 0 (default archiver) when compressing, 2 (stored) otherwise.
int MethodFor(bool compress) { return compress ? 0 : 2; }

// With an empty prefix "data" is listed twice, which does no harm: Find stops at the first match.
void AddStartUpSources(cSourceSet& sources, const std::string& prefix)
{
    for (const char* name : {"data", "SaveSlots", "splash"})
        sources.AddMask(name);
    sources.AddMask(prefix + "data");
    sources.AddMask("*localization*");
}
} // namespace

void cFrameworkUtils::SetGameConfigTarget(cGameConfigTarget* target)
{
    // Null becomes the default target here, so g_target is never null and its users call it
    // without a check.
    g_target = target != nullptr ? target : &g_defaultTarget;
}

cGameConfigTarget& cFrameworkUtils::GetGameConfigTarget() { return *g_target; }

// ---- localisation and command line -----------------------------------------------------------

std::string cFrameworkUtils::SelectLocalization(const std::string& base)
{
    // With base empty and language "de" this tries "localization.de", then "localization.en". The
    // last fallback, "localization", is returned without a check that it exists.
    const std::string& code = GetLanguage();
    if (!code.empty()) {
        const std::string chosen = base + "localization." + code;
        if (EntryExists(chosen))
            return chosen;
    }
    const std::string english = base + "localization.en";
    if (EntryExists(english))
        return english;
    return base + "localization";
}

bool cFrameworkUtils::ParseCommandLine(const std::string& commandLine, const std::string& defaultOutput,
                                       const std::string& prefix, int& exitCode)
{
    exitCode = 0;
    std::vector<std::string> words;
    SplitCommandLine(words, commandLine.c_str());
    // Option values come from the word after the switch, so the last word names none.
    const size_t optionWords = words.empty() ? 0 : words.size() - 1;

    // Searched for in the whole line, not word by word. "-loc" is honoured only in this branch:
    // "-loc de" mounts "localization.de", and a "-loc" at the very end has no value and is
    // skipped.
    if (commandLine.find("-pack") == std::string::npos) {
        for (size_t i = 0; i < optionWords; ++i)
            if (words[i] == "-loc")
                GetResourceManager()->AddResourceFile("localization." + words[i + 1]);
        return true;
    }

    const bool compress = commandLine.find("-no_compress") == std::string::npos;
    const bool swapBytes = commandLine.find("-reorder") != std::string::npos;
    std::string output = defaultOutput;
    std::string mask;
    // The extra ++i steps over the value, so it is not read as a switch: "-o -f x" sets the output
    // to "-f" and leaves the mask empty. If a switch is repeated, the last one wins.
    for (size_t i = 0; i < optionWords; ++i) {
        if (words[i] == "-o")
            output = words[++i];
        else if (words[i] == "-f")
            mask = words[++i];
    }
    // A mask given with "-f" replaces the standard set of folders instead of adding to it.
    const bool ok = mask.empty() ? PackDataFolders(compress, swapBytes, output, prefix)
                                 : PackFolders(compress, swapBytes, output, prefix, mask);
    exitCode = ok ? 0 : 1;
    return false;
}

// ---- packing ---------------------------------------------------------------------------------

bool cFrameworkUtils::PackDataFolders(bool compress, bool swapBytes, const std::string& output,
                                      const std::string& prefix)
{
    if (!PrepareOutput(swapBytes, output))
        return false;
    const int method = MethodFor(compress);
    cSourceSet sources;
    // The source set has to be complete before the first PackOne call, which checks its target
    // against it.
    AddStartUpSources(sources, prefix);
    const cDirectoryListing localisations("*localization*");
    const cDirectoryListing audio("dataAudio*");
    const cDirectoryListing wallpapers("dataWallpapers*");
    for (const cDirectoryListing* listing : {&audio, &wallpapers})
        for (const std::string& folder : listing->m_folders)
            sources.AddMask(folder);

    // PackOne stands on the left of each && below, so it still runs after an earlier pack has
    // failed; ok only remembers the failure.
    bool ok = true;
    // A folder with the prefix is preferred over plain "data", but the pack is named with the
    // prefix either way. Both it and SaveSlots are packed with mount false, because start-up has
    // mounted them.
    const std::string main = FolderExists(prefix + "data") ? prefix + "data" : std::string("data");
    ok = PackOne(sources, main, output + "/" + prefix + "data", method, false) && ok;
    if (FolderExists("SaveSlots"))
        ok = PackOne(sources, "SaveSlots", output + "/" + prefix + "SaveSlots", method, false) && ok;

    // PackOne mounts and unmounts each localisation folder itself, so the plain one is taken out
    // of the mounts first.
    GetResourceManager()->RemoveResourceFile("localization");
    for (const std::string& folder : localisations.m_folders) {
        // Only the part from the first dot on is kept: with the prefix "x_", "localization.de"
        // becomes "x_localization.de", and "localization" becomes "x_localization".
        const size_t dot = folder.find('.');
        const std::string suffix = dot == std::string::npos ? std::string() : folder.substr(dot);
        ok = PackOne(sources, folder, output + "/" + prefix + "localization" + suffix, method, true) && ok;
    }
    // Audio and wallpapers are compressed already: always stored, and named without prefix.
    for (const cDirectoryListing* listing : {&audio, &wallpapers})
        for (const std::string& folder : listing->m_folders)
            ok = PackOne(sources, folder, output + "/" + folder, 2, true) && ok;
    return ok;
}

bool cFrameworkUtils::PackFolders(bool compress, bool swapBytes, const std::string& output,
                                  const std::string& prefix, const std::string& mask)
{
    if (!PrepareOutput(swapBytes, output))
        return false;
    const int method = MethodFor(compress);
    cSourceSet sources;
    AddStartUpSources(sources, prefix);
    // The masked folders are inputs too, so they are guarded along with the start-up sources.
    sources.AddMask(mask);
    GetResourceManager()->RemoveResourceFile("localization");
    bool ok = true;
    // Files that match the mask are not packed, and each pack keeps its folder's full name after
    // the prefix. When no folder matches, nothing is written and the result is still true.
    for (const std::string& folder : cDirectoryListing(mask).m_folders)
        ok = PackOne(sources, folder, output + "/" + prefix + folder, method, true) && ok;
    return ok;
}

// ---- game_config -----------------------------------------------------------------------------

namespace {
// Decimal, leading digits only ("12px" is 12, "x" is 0); out-of-range values are clamped.
int ParseFontId(const std::string& text)
{
    // strtol itself stops at the limits of long, so the two checks matter where long is wider than
    // int. "99999999999" gives 2147483647 either way.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void LoadTexts(const cXmlNode& texts, const std::string& platforms)
{
    // Other elements are skipped. A text that fails to load is logged and the loop goes on with
    // the next one.
    for (const cXmlNode* text = texts.m_firstChild; text != nullptr; text = text->m_next) {
        if (text->m_name != "text")
            continue;
        const std::string name = GetXmlAttribute(text, "name");
        cResourceHandle document;
        document.AssignXml(name);
        if (!GetTextManager()->Load(document, platforms))
            ENGINE_LOG(LOG_ERROR, "Error loading TextManager from \"%s\"", name.c_str());
    }
}

void LoadConfig(const cXmlNode& config)
{
    g_target->SetTextSwitches(StringToBool(GetXmlAttribute(&config, "invert_horizontal")),
                              StringToBool(GetXmlAttribute(&config, "skip_wrap")));
    // An absent or empty name keeps the current language. StartUpResources has chosen and mounted
    // its localisation by now, so a language set here does not change that mount.
    const std::string locale = GetXmlAttribute(&config, "localename");
    if (!locale.empty())
        SetLanguage(locale);
}

void LoadAppStore(const cXmlNode& appstore)
{
    ENGINE_LOG_DEBUG("Setting AppStore vars...");
    cSettings* settings = GetSettings();
    // The values are stored as the text found in the document; a missing "enabled" or "visible" is
    // stored as "false".
    settings->SetValue("app_link", GetXmlAttribute(&appstore, "link"));
    settings->SetValue("app_enabled", GetXmlAttribute(&appstore, "enabled", "false"));
    settings->SetValue("app_visible", GetXmlAttribute(&appstore, "visible", "false"));
}

void LoadFonts(const cXmlNode& fonts)
{
    for (const cXmlNode* font = fonts.m_firstChild; font != nullptr; font = font->m_next) {
        if (font->m_name != "font")
            continue;
        // Fonts are handed over in document order, repeated ids included. An id without leading
        // digits arrives as 0.
        g_target->AddFont(ParseFontId(GetXmlAttribute(font, "id")), GetXmlAttribute(font, "name"),
                          StringToBool(GetXmlAttribute(font, "no_filter")));
    }
}

void LoadCursors(const cXmlNode& cursors)
{
    for (const cXmlNode* cursor = cursors.m_firstChild; cursor != nullptr; cursor = cursor->m_next) {
        if (cursor->m_name != "cursor")
            continue;
        const std::string name = GetXmlAttribute(cursor, "name");
        // The model is handed over before the hot spot, and a cursor without an "offset" gets no
        // hot spot call at all.
        g_target->AddCursorModel(name, GetXmlAttribute(cursor, "model"));
        const std::string offset = GetXmlAttribute(cursor, "offset");
        if (offset.empty())
            continue;
        // Numbers that sscanf cannot read keep these zeros, so an offset of "4 7" gives the hot
        // spot (4, 7, 0).
        float x = 0.0f, y = 0.0f, z = 0.0f;
        std::sscanf(offset.c_str(), "%f %f %f", &x, &y, &z);
        g_target->SetCursorHotSpot(name, x, y, z);
    }
}
} // namespace

void cFrameworkUtils::LoadGameConfig(const std::string& platforms)
{
    cResourceHandle config;
    config.AssignXml("game_config");
    // Gives null both when nothing was loaded and when the resource is of another type, so one
    // check covers the two.
    auto* resource = dynamic_cast<cXmlResource*>(config.Get());
    if (resource == nullptr) {
        // A pack refused whole (a damaged header) holds nothing, game_config.xml included: that
        // is what went wrong, not a missing file.
        const std::string damaged = GetResourceManager()->DescribeDamagedMounts();
        if (!damaged.empty())
            ENGINE_LOG(LOG_FATAL, "game_config.xml cannot be read: %s is damaged!", damaged.c_str());
        else
            ENGINE_LOG(LOG_FATAL, "game_config.xml is missing!");
        return;
    }
    // A file that did not parse loads as an empty document: nothing to configure either, but
    // the file is there and the player's report should say what is wrong with it. Well-formed
    // XML of another kind (a picture, another program's file) configures nothing either.
    const cXmlNode* root = &resource->GetDocument().m_root;
    if (root->m_firstChild == nullptr) {
        const std::string& damage = resource->GetDamage();
        ENGINE_LOG(LOG_FATAL, "game_config.xml is damaged (%s)!",
                   damage.empty() ? "it holds no configuration" : damage.c_str());
        return;
    }
    const auto known = [](const cXmlNode& element) {
        for (const char* section : {"texts", "config", "appstore", "fonts", "cursors"})
            if (element.m_name == section)
                return true;
        return false;
    };
    // Looks for one known section before anything is applied, so a foreign document is rejected
    // without touching the settings.
    bool configures = false;
    for (const cXmlNode* element = root->m_firstChild; element != nullptr && !configures; element = element->m_next)
        configures = known(*element);
    if (!configures) {
        ENGINE_LOG(LOG_FATAL,
                   "game_config.xml is damaged (its root <%s> holds none of texts, config, appstore, fonts, cursors)!",
                   LoggableName(root->m_name.str()).c_str());
        return;
    }
    // Sections take effect in document order, and one that appears twice is applied twice. Unknown
    // elements beside a known one are ignored.
    for (const cXmlNode* element = root->m_firstChild; element != nullptr; element = element->m_next) {
        if (element->m_name == "texts")
            LoadTexts(*element, platforms);
        else if (element->m_name == "config")
            LoadConfig(*element);
        else if (element->m_name == "appstore")
            LoadAppStore(*element);
        else if (element->m_name == "fonts")
            LoadFonts(*element);
        else if (element->m_name == "cursors")
            LoadCursors(*element);
    }
    ENGINE_LOG(LOG_INFO, "Engine is initialized.");
}
