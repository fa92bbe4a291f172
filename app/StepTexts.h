#pragma once
// The fixed texts of the eight steps, as the program's 8-bit texts (code page
// 936), converted once.

#include <string>

#include "Cp936.h"

struct TStepTexts {
    // Step 1: the words around the minutes of the course page's time tip, in
    // the order they are taken out, and the line shown when a course ends.
    std::string Blank = " ";
    std::string FullWidthColon = Utf8ToAnsi("：");
    std::string TimeTipLabel = Utf8ToAnsi("本次已学总时间");
    std::string Minutes = Utf8ToAnsi("分钟");
    std::string EndingCourse = Utf8ToAnsi("正在结束当前课程 ...");

    // Steps 2, 3, 4 and 6.
    std::string CourseStudyArea = Utf8ToAnsi("a=innerText=课程学习区");
    std::string StudyTaskList = Utf8ToAnsi("a=innerText=学习任务单");
    std::string UpdatingList = Utf8ToAnsi("正在更新学习列表 ...");
    std::string OpeningArea = Utf8ToAnsi("正在打开学习课程 ...");
    std::string ChoosingCourse = Utf8ToAnsi("正在选择学习课程 ...");
    std::string Studying = Utf8ToAnsi("课程学习中 ...");
    std::string ChooseAgain = Utf8ToAnsi("重新选择课程 ...");

    // Step 5.
    std::string LoadingCourse = Utf8ToAnsi("正在加载学习课程 ...");
    std::string LookingForLogin = Utf8ToAnsi("正在查找登录信息 ...");
    std::string AllCoursesDone = Utf8ToAnsi("恭喜你，所有课程已学完指定时间！");

    // Steps 7 and 8.
    std::string CheckingLogin = Utf8ToAnsi("正在检查登录入口 ...");
    std::string LoggingIn = Utf8ToAnsi("自动登录中 ...");
    std::string LoadingLoginPage = Utf8ToAnsi("正在加载登录页面 ...");
    std::string PlanPage = "NetWorkIndex/MainSelectPlan.aspx";
};

inline const TStepTexts& StepTexts()
{
    static const TStepTexts texts;
    return texts;
}
