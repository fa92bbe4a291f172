// Steps 2, 3, 4 and 6: ends the course, opens the course study area and the
// study task list, and starts the chosen course.

#include "Main.h"

void TMainFrm::TmrUpdateTimer(TTimer* /*Sender*/)
{
}

void TMainFrm::TmrUpListTimer(TTimer* /*Sender*/)
{
}

void TMainFrm::TmrUpList2Timer(TTimer* /*Sender*/)
{
}

void TMainFrm::TmrBeginTimer(TTimer* /*Sender*/)
{
}
