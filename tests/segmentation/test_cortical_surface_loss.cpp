// Derived cortical layers removed before their source surface changes: the questions asked,
// a cancel that keeps everything, and the silent sweep of layers whose source is gone.
#include <gtest/gtest.h>

#include "segmentation/cortical_surface_loss.h"
#include "tests/segmentation/fake_surfaces.h"
#include "tests/segmentation/segmentation_fixture.h"

namespace {

class cortical_surface_loss_test : public segmentation_test {
protected:
    void SetUp() override
    {
        segmentation_test::SetUp();
        // Objects 0 and 1 have surfaces of their own, 3 is derived from 0 and 5 from 1. Object 3
        // also gets a contour, to show that removing a layer takes its contours with it.
        surfaces.add(0);
        surfaces.add(1);
        surfaces.add(3).source = 0;
        surfaces.add(5).source = 1;
        contour triangle;
        triangle.points = {{1, 1}, {4, 1}, {4, 4}};
        object(3).add_contour(0, triangle);
    }

    // Answers in turn, recording each question.
    ok_cancel_question answering(std::vector<bool> answers)
    {
        // The position k lives in the lambda and advances with each question, hence mutable.
        // Asking more questions than there are answers makes at() throw, so an unexpected question
        // fails the test.
        return [this, answers, k = std::size_t{0}](const wxString& question) mutable {
            asked.push_back(question);
            return answers.at(k++);
        };
    }

    bool has_surface(int i) const { return res->surface(i)->current_value() != nullptr; }

    fake_surfaces surfaces;
    std::vector<wxString> asked;
};

TEST_F(cortical_surface_loss_test, cancel_at_the_first_question_removes_nothing)
{
    // True means cancelled, and the caller must not go on. -1 stands for all surfaces. The refusal
    // stops the run before layer 5 is asked about, and layer 3 is still there.
    EXPECT_TRUE(confirm_cortical_surface_loss(-1, answering({false})));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], " Updating all surfaces will delete the derived cortical surface 'Object 3'.\n"
                        " Are you sure that you want to do this?");
    EXPECT_TRUE(has_surface(3));
    EXPECT_TRUE(has_surface(5));
    EXPECT_FALSE(object(3).frames.empty());
}

TEST_F(cortical_surface_loss_test, ok_to_every_question_removes_every_layer_and_its_contours)
{
    EXPECT_FALSE(confirm_cortical_surface_loss(-1, answering({true, true})));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(has_surface(3));
    EXPECT_FALSE(has_surface(5));
    EXPECT_TRUE(object(3).frames.empty());
    EXPECT_TRUE(has_surface(0));
    EXPECT_TRUE(has_surface(1));
}

TEST_F(cortical_surface_loss_test, one_object_asks_only_about_its_own_layers)
{
    EXPECT_FALSE(confirm_cortical_surface_loss(1, answering({true})));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], " Updating or deleting 'Object 1' will delete the derived cortical surface 'Object 5'.\n"
                        " Are you sure that you want to do this?");
    EXPECT_TRUE(has_surface(3));
    EXPECT_FALSE(has_surface(5));
}

TEST_F(cortical_surface_loss_test, layers_whose_source_has_gone_are_removed_without_asking)
{
    // The surface is destroyed while the resource still points to it; after the write of nullptr
    // the pointer could no longer be fetched from there.
    late_bound_delete<surface_interp>::destroy(res->surface(1)->current_value());
    res->surface(1)->write(nullptr);
    // The empty answer list makes any question throw. Layer 5 goes because its source, 1, is gone,
    // and layer 3 stays because surface 0 still exists.
    EXPECT_FALSE(confirm_cortical_surface_loss(-2, answering({})));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(has_surface(3));
    EXPECT_FALSE(has_surface(5));
}

} // namespace
