// Allowed: Direct3D calls DirectDraw.
void DDFixtureLock(void);

void D3DFixtureFinish(void) {}

void D3DFixtureDraw(void)
{
    DDFixtureLock();
}
