#pragma once
// A registry of creator functions by name: object types, script commands and minigames each
// keep one. Creators live in registration order; names map to their index.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Creator>
class cNamedFactory {
public:
    // Appends the creator and maps the name to its index; a later registration of the same
    // name wins (the earlier creator stays in the list, unreachable by name). Returns the index.
    int Register(const std::string& name, Creator creator)
    {
        m_creators.push_back(std::move(creator));
        const int index = static_cast<int>(m_creators.size()) - 1;
        m_indices[name] = index;
        return index;
    }

    // Puts a creator in an existing slot (a placeholder filled by a later library).
    // False when the index is out of range.
    bool Replace(int index, Creator creator)
    {
        if (index < 0 || index >= Count())
            return false;
        m_creators[static_cast<size_t>(index)] = std::move(creator);
        return true;
    }

    // The index of a name, or -1 when it is not registered.
    int Find(const std::string& name) const
    {
        auto it = m_indices.find(name);
        return it == m_indices.end() ? -1 : it->second;
    }

    // The creator at an index, or null when out of range. The pointer lives until the next
    // Register or Replace.
    const Creator* Get(int index) const
    {
        if (index < 0 || index >= Count())
            return nullptr;
        return &m_creators[static_cast<size_t>(index)];
    }

    const Creator* Get(const std::string& name) const { return Get(Find(name)); }

    int Count() const { return static_cast<int>(m_creators.size()); }

    void Clear()
    {
        m_creators.clear();
        m_indices.clear();
    }

private:
    std::vector<Creator> m_creators;
    std::unordered_map<std::string, int> m_indices;
};
