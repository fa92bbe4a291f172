// Step 1: watches the study time of the running course and ends it.

#include "Main.h"

void TMainFrm::TmrStudyTimer(TTimer* /*Sender*/)
{
}
