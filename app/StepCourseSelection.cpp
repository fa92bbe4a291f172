// Step 5: chooses the next course from the course table.

#include "Main.h"

void TMainFrm::TmrSelCourseTimer(TTimer* /*Sender*/)
{
}
