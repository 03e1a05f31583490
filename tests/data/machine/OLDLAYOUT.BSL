[Place1]
ToolId=12

[Place2]
ToolId=-1
