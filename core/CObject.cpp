// Object base and run-time class records.
#include "core/CObject.h"

// Answers run-time type questions by walking static class records. An object's virtual
// GetRuntimeClass gives the starting record, and each record's base function leads to the next,
// until CObject's own record, whose null function ends the walk.
CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                       nullptr, nullptr};

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* record = this; record != nullptr;
         record = record->m_pfnGetBaseClass != nullptr ? record->m_pfnGetBaseClass() : nullptr) {
        // Records match by address, not by name, and the class itself counts.
        if (record == base)
            return true;
    }
    return false;
}

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

CObject::~CObject() = default;

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext&) const {}

bool CObject::IsKindOf(const CRuntimeClass* record) const
{
    return GetRuntimeClass()->IsDerivedFrom(record);
}

CRuntimeClass* CObject::_GetBaseClass()
{
    return nullptr;
}
