/* An image for the module tests to load: its version resource and its
   section headers are all that is read. */
int resource_image_marker = 1;
