// Steps 7 and 8: checks who is logged in, and logs the user in.

#include "Main.h"

void TMainFrm::TmrStudyCenterTimer(TTimer* /*Sender*/)
{
}

void TMainFrm::TmrLoginTimer(TTimer* /*Sender*/)
{
}
