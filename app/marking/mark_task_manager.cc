// The marking manager's operations: each forwards its arguments unchanged.
#include "app/core/managers.h"
#include "app/marking/web_service_mark_task.h"

using platform::foundation::Value;

// The call returns nothing; the outcome reaches the delegate later. The delegate is moved on, here
// and in the operations below, so the parameter must not be used after the call.
void MarkTaskManager::getTaskListWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  WebService_MarkTask::callServiceWithMarkTaskListWithDelegate_andData(std::move(delegate), data);
}

void MarkTaskManager::getTaskDetailWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  WebService_MarkTask::callServiceWithMarkTaskDetailWithDelegate_andData(std::move(delegate), data);
}

// Success arrives through completeGetTaskRankListWithState_andData but failure through
// completeMarkWithState_andData, so a delegate has to handle both.
void MarkTaskManager::getTaskRankListWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  WebService_MarkTask::callServiceWithMarkTaskRankListWithDelegate_andData(std::move(delegate), data);
}

void MarkTaskManager::getTaskPageWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  WebService_MarkTask::callServiceWithMarkDoPageWithDelegate_andData(std::move(delegate), data);
}

// A failure state with a result object means the server refused the page; one without data means
// the reply check failed.
void MarkTaskManager::submitTaskPageWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  WebService_MarkTask::callServiceWithMarkSubmitWithDelegate_andData(std::move(delegate), data);
}

void MarkTaskManager::enterTaskPageWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  WebService_MarkTask::callServiceWithMarkEnterWithDelegate_andData(std::move(delegate), data);
}

// A refused return has its own state, apart from the general failure.
void MarkTaskManager::returnTaskPageWithDelegate_andData(MarkManageDelegatePtr delegate, const Value& data) {
  WebService_MarkTask::callServiceWithMarkReturnPageDelegate_andData(std::move(delegate), data);
}
