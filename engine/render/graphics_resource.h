#pragma once
// Objects that hold a default-pool device resource, which a device reset destroys. Listed
// objects give the resource up before every reset and create it again after a successful one.
// The list has its own lock: loader threads create and destroy listed objects while the main
// thread walks it.

#include <cstddef>

class cGraphicsResource {
public:
    // Removes the object from the device-loss list when it is listed.
    virtual ~cGraphicsResource();
    // Releases the default-pool resource.
    virtual void BeforeReset() {}
    // Recreates it; its contents are not restored.
    virtual void AfterReset() {}
};

// Appends unless already listed; true when appended. Adding, removing and the listed test take
// constant time.
bool AddGraphicsResource(cGraphicsResource* object);
// Removes the entry; true when one was removed.
bool RemoveGraphicsResource(cGraphicsResource* object);
bool IsGraphicsResourceListed(const cGraphicsResource* object);
size_t GetGraphicsResourceCount();

// Walk the list in insertion order under its lock, each entry once. Listed objects may join or
// leave the list from inside reset operations: one that joins is walked too, one that leaves
// before its turn is not.
void NotifyBeforeReset();
void NotifyAfterReset();
