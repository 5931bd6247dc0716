#pragma once
// Shared by the views tests: a fixture with a fresh resource record and the colour map.
#include "resources/resource_record.h"
#include "views/globcmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

class colour_map_test : public testing::Test {
protected:
    colour_map_test()
    {
        res = new resource_record();
        cmap = new globcmap_t();
    }
    ~colour_map_test() override
    {
        delete cmap;
        delete res;
        res = nullptr;
    }

public:
    std::array<int, 3> bytes(int index) const
    {
        return {cmap->red_byte(index), cmap->green_byte(index), cmap->blue_byte(index)};
    }

protected:
    globcmap_t* cmap = nullptr;
};
