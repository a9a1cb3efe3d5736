// The fixture of the tests that drive the probe filter directly, without a graph: a fresh filter
// for each test, which must leave no object of the base classes alive.
#pragma once

#include <gtest/gtest.h>

#include "probe.h"

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        m_pFilter = new CConvProbe(&hr);
        ASSERT_EQ(S_OK, hr);
        m_pFilter->AddRef();
    }
    void TearDown() override
    {
        m_pFilter->Release();
        EXPECT_EQ(0, CBaseObject::ObjectsActive());
    }

    // Gives both pins their types as a connection would, then starts streaming.
    HRESULT Start(const CMediaType& mtIn, const CMediaType& mtOut)
    {
        EXPECT_EQ(S_OK, m_pFilter->InputPin()->SetMediaType(&mtIn));
        EXPECT_EQ(S_OK, m_pFilter->OutputPin()->SetMediaType(&mtOut));
        return m_pFilter->StartStreaming();
    }

    CConvProbe* m_pFilter = nullptr;
};
