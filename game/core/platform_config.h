#pragma once
// What build this is. The edition flags (collector's edition, beta) are set once at start-up
// and read by the menus, the scripts and the product id. The platform configuration derives
// from the platform variant the screen size, the data and build folders, the packing prefix
// and the product id, which names the per-user folder, the log and the single-instance lock.
// This build is the desktop variant 5 and the collector's edition.

#include <cstdint>
#include <string>

#include "engine/core/singletone_base.h"

class cEditionFlags : public cSingleton<cEditionFlags> {
public:
    // Bit 0: collector's edition; bit 1: beta.
    void SetFlags(int32_t flags);
    bool IsCollectorsEdition() const { return m_collectorsEdition; }
    bool IsBeta() const { return m_beta; }

private:
    bool m_collectorsEdition = false;
    bool m_beta = false;
};

inline cEditionFlags* GetEditionFlags() { return cEditionFlags::GetInstance(); }

// The desktop variant of this build.
inline constexpr int32_t kDesktopVariant = 5;
inline constexpr int32_t kPlatformVariantCount = 6;

struct cViewRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The variant's folder suffix ("" for the desktop) and view size; variants outside 0..5 read
// as the desktop.
const std::string& GetPlatformSuffix(int32_t variant);
cViewRect GetPlatformViewRect(int32_t variant);

class cPlatformConfig : public SingletoneBase {
public:
    // The game always builds variant 5; tests build others. The first one made is the instance
    // unless one exists. Registered for the sweep, so always made with new.
    explicit cPlatformConfig(int32_t variant = kDesktopVariant);
    ~cPlatformConfig() override;

    // Builds the desktop configuration on first use.
    static cPlatformConfig* GetInstance();
    static bool IsCreated() { return s_instance != nullptr; }

    int32_t GetVariant() const { return m_variant; }
    cViewRect GetViewRect() const { return m_viewRect; }
    const std::string& GetDataFolder() const { return m_dataFolder; }
    const std::string& GetBuildFolder() const { return m_buildFolder; }
    // "retina_" on variant 2, empty on every other.
    const std::string& GetPackPrefix() const;
    // "1.0.0", one string for the whole run.
    static const std::string& GetVersion();
    // The collector's-edition id when that flag is set, else the beta id when that flag is set,
    // else the standard id. Creates the edition flags when they do not exist yet.
    const std::string& GetProductId() const;

private:
    int32_t m_variant;
    cViewRect m_viewRect;
    std::string m_dataFolder;
    std::string m_buildFolder;
    std::string m_packPrefix;
    std::string m_collectorsId;
    std::string m_betaId;
    std::string m_standardId;

    static inline cPlatformConfig* s_instance = nullptr;
};

inline cPlatformConfig* GetPlatformConfig() { return cPlatformConfig::GetInstance(); }
