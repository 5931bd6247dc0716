#pragma once
// A resource record with the object list named and coloured, for one test of surfaces.
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"

#include <gtest/gtest.h>

class surface_resources_test : public testing::Test {
protected:
    surface_resources_test()
    {
        res = new resource_record();
        init_object_list(res->object->read());
    }
    ~surface_resources_test() override
    {
        delete res;
        res = nullptr;
    }
};
