/*
 * Stateless forwarding to the rating prompt and the store links; ShowPrompt takes the same two
 * arguments in reverse order.
 */
#include "engine/frontend/front_end.h"

#include "engine/frontend/rating_prompt.h"
#include "engine/frontend/store_links.h"

bool cFrontEnd::ShowRatingPrompt(int32_t level, const tRatingCompletion& completion)
{
    return GetRatingPrompt()->ShowPrompt(completion, level);
}

void cFrontEnd::OpenStoreLink(int32_t kind)
{
    GetStoreLinks()->Open(kind);
}
