#include "engine/frontend/front_end.h"

#include "engine/frontend/store_links.h"

void cFrontEnd::OpenStoreLink(int32_t kind)
{
    GetStoreLinks()->Open(kind);
}
