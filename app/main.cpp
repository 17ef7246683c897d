#include "engine/core/log.h"
#include "engine/core/singletone_base.h"

int main()
{
    SingletoneBase::DestroyAll();
    return 0;
}
