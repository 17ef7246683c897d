#pragma once
// The base of every resource type: a named, reference-counted object that loads on its
// first reference and unloads at its last; where its bytes lie (cResourceLocation); the
// per-class name registries; and the counted handle that game and engine objects hold.

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/core/shared_ref.h"
#include "engine/core/stream.h"

class cXmlNode;

// Where a resource's bytes come from. Copies share the source stream.
class cResourceLocation {
public:
    cResourceLocation() = default;
    // `origin` says where a source's bytes lie, for messages (a pack entry); a loose file's is
    // its path.
    cResourceLocation(cSharedRef<cStream> source, const std::string& path, const std::string& method,
                      bool described, const std::string& origin = std::string());

    // Releases the current source and takes ownership of the new one (null clears it).
    void SetSource(cStream* stream);
    // The source; for a loose file opens the file at path and keeps it as the source.
    // Null when there is neither a source nor a path, or the file does not open.
    cStream* GetStream();
    // Replaces the content of `memory` by the resource's bytes, positioned at 0.
    // False for a missing file, an unknown method, a failed decoding or an empty result.
    bool Read(cMemoryStream& memory);
    // The source's size, the file's size, or 0 without either.
    uint32_t GetSize();

    const cSharedRef<cStream>& GetSource() const { return m_source; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetMethod() const { return m_method; }
    bool IsDescribed() const { return m_described; }
    // For messages: the pack entry or the file the bytes come from; empty for bytes made in code.
    const std::string& GetOrigin() const { return m_origin.empty() ? m_path : m_origin; }

private:
    cSharedRef<cStream> m_source;
    std::string m_path;
    std::string m_method;
    bool m_described = false;
    std::string m_origin;
};

struct ResourceInfo {
    std::string name;
    uint32_t size = 0;
};

class cResource {
public:
    cResource(const std::string& name, const cResourceLocation& location);
    virtual ~cResource();
    cResource(const cResource&) = delete;
    cResource& operator=(const cResource&) = delete;

    // Called with the manager's lock held, exactly when the count leaves or reaches 0.
    virtual bool Load() = 0;
    virtual bool Unload() = 0;
    // Enter and remove the name in the registry of the resource's class (base registry here).
    virtual void Register();
    virtual void Unregister();
    // Appends the resource's bytes (its packed form for types that have one); nothing on failure.
    virtual void ReadData(cStream& destination);
    // Loads from the resource's element of a description file; the base ignores it.
    virtual void LoadFromNode(cXmlNode& element);
    virtual void GetInfo(ResourceInfo& info);
    // Read only by the pack writer: false stores the entry uncompressed.
    virtual bool IsCompressible() { return true; }
    // False makes the pack writer acquire the resource before ReadData.
    virtual bool CanWriteUnloaded() { return true; }
    virtual const char* GetTypeName() = 0;

    // Adds a reference, loading on the first (once, whatever the number of threads);
    // returns the new count. A failed load still counts as acquired.
    int32_t Acquire();
    // Removes a reference, unloading at 0; a count of 0 or less is left alone.
    // Returns the new count. Others call cResourceManager::Release instead.
    int32_t Release();

    int32_t GetRefCount() const { return m_refCount.load(); }
    const std::string& GetName() const { return m_name; }
    cResourceLocation& GetLocation() { return m_location; }

protected:
    // For a type that packs into a form of its own: while the resource is unloaded and no
    // description file declares it, its stored bytes are already that form and are handed on
    // (the pack writer asks unloaded resources directly). True when it did.
    bool ReadStoredPackedForm(cStream& destination);

private:
    // The first load of a resource declared in a description file.
    void LoadDescribed();

    std::atomic<int32_t> m_refCount{0};
    std::string m_name;
    cResourceLocation m_location;
};

// Name -> resource of one resource class. Holds no references and owns nothing.
class ResourceRegistry {
public:
    // Later registrations of a name replace earlier ones (with a "Duplicated" warning).
    void Add(cResource* resource);
    // Erases the entry of the resource's name, whichever resource it points at.
    void Remove(cResource* resource);
    // The resource with one reference added (loading it on its first), or null for an
    // empty or unknown name and once the manager shuts down.
    cResource* Find(const std::string& name);
    // Where the named resource's bytes lie (cResourceLocation::GetOrigin), without loading it;
    // "" for a name the registry does not hold.
    std::string GetOrigin(const std::string& name) const;

    const std::unordered_map<std::string, cResource*>& Entries() const { return m_entries; }

private:
    std::unordered_map<std::string, cResource*> m_entries;
};

// The registries of the classes this library and its handles know; each lives until the
// end of the process. Types with a registry of their own elsewhere keep theirs beside them.
ResourceRegistry& GetBaseResourceRegistry();
ResourceRegistry& GetXmlResourceRegistry();
ResourceRegistry& GetDataResourceRegistry();
ResourceRegistry& GetSoundResourceRegistry();
ResourceRegistry& GetSceneResourceRegistry();
ResourceRegistry& GetTextureResourceRegistry();
ResourceRegistry& GetEffectResourceRegistry();
ResourceRegistry& GetGsceneResourceRegistry();
// "font" names, apart from the textures.
ResourceRegistry& GetFontResourceRegistry();
ResourceRegistry& GetEmitterResourceRegistry();
ResourceRegistry& GetParticleResourceRegistry();

// Each returns the resource with one reference added, or null.
cResource* FindSoundResource(const std::string& name);
cResource* FindSceneResource(const std::string& name);
cResource* FindTextureResource(const std::string& name);
cResource* FindFontResource(const std::string& name);
cResource* FindEmitterResource(const std::string& name);
cResource* FindParticleResource(const std::string& name);
// No type registers effects: always null.
cResource* FindEffectResource(const std::string& name);

// Holds exactly one reference of the resource it points at, or nothing.
class cResourceHandle {
public:
    cResourceHandle() = default;
    cResourceHandle(const cResourceHandle& other);
    cResourceHandle& operator=(const cResourceHandle& other);
    ~cResourceHandle();

    // Each looks the name up in its registry; an unknown name empties the handle.
    // Assigning the resource already held neither unloads nor reloads it.
    void AssignSound(const char* name);
    void AssignSoundString(const std::string& name);
    void AssignScene(const std::string& name);
    void AssignSceneCString(const char* name);
    void AssignXml(const std::string& name);
    void AssignXml(const char* name);
    void AssignTexture(const std::string& name);
    // "emitter" and "particle" resources; the handle ends with exactly one reference to the
    // found resource, or empty.
    void AssignEmitter(const std::string& name);
    void AssignParticle(const std::string& name);
    // Takes a reference to the resource itself (null empties the handle), releasing the one held.
    void AssignResource(cResource* resource);
    // Always leaves the handle empty: nothing fills the effect registry.
    void AssignEffect(const char* name);

    cResource* Get() const { return m_resource; }
    cResource* operator->() const { return m_resource; }
    explicit operator bool() const { return m_resource != nullptr; }

private:
    friend void ReleaseResourceHandle(cResourceHandle* handle);
    void AssignFrom(ResourceRegistry& registry, const std::string& name);

    cResource* m_resource = nullptr;
};

// Releases what the handle holds and empties it, so that its destructor does not
// release the same reference again.
void ReleaseResourceHandle(cResourceHandle* handle);
