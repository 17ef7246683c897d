#pragma once
// Start-up services between the resource system and the game: which localisation to
// mount, the command line (extra localisations, or a packing run that turns the data
// folders into resource packs), and the engine configuration document game_config.

#include <string>

// Where game_config hands what belongs to services built elsewhere: the text
// renderer's switches and font table, and the cursor set. The default does nothing;
// those services install a target of their own.
class cGameConfigTarget {
public:
    virtual ~cGameConfigTarget() = default;
    // From a "config" element; both switches every time.
    virtual void SetTextSwitches(bool invertHorizontal, bool skipWrap);
    // Registers the "font" resource of that name under the id (nothing when no such font
    // is loaded), then switches its filtering to the opposite of noFilter.
    virtual void AddFont(int id, const std::string& name, bool noFilter);
    virtual void AddCursorModel(const std::string& cursor, const std::string& model);
    virtual void SetCursorHotSpot(const std::string& cursor, float x, float y, float z);
};

class cFrameworkUtils {
public:
    // base + "localization." + language when that entry exists in the current folder,
    // else base + "localization.en" when that exists, else base + "localization".
    static std::string SelectLocalization(const std::string& base);

    // True to go on starting the game (after mounting every "-loc" localisation);
    // false after a packing run ("-pack"), which the caller ends with `exitCode`:
    // 0 when every pack was written, 1 when one could not be (each failure is logged).
    static bool ParseCommandLine(const std::string& commandLine, const std::string& defaultOutput,
                                 const std::string& prefix, int& exitCode);

    // The packing runs; the data root is the current folder, and "data" (or prefix +
    // "data") and "SaveSlots" are mounted already. Each pack is written to "temp_file"
    // beside its target and moved over it when whole; a target that is one of the sources
    // is refused. False when any pack could not be written; the others are still written.
    static bool PackDataFolders(bool compress, bool swapBytes, const std::string& output,
                                const std::string& prefix);
    static bool PackFolders(bool compress, bool swapBytes, const std::string& output,
                            const std::string& prefix, const std::string& mask);

    // Reads game_config and logs "Engine is initialized.". Without it (or when it did not
    // parse) the log's fatal line "game_config.xml is missing!" ends the process.
    static void LoadGameConfig(const std::string& platforms);

    // Null restores the default target. The target is not owned.
    static void SetGameConfigTarget(cGameConfigTarget* target);
    static cGameConfigTarget& GetGameConfigTarget();
};
