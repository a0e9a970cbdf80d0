VERSION 5.00
Begin VB.UserControl ucGauge 
   ClientHeight    =   495
   ClientLeft      =   0
   ClientTop       =   0
   ClientWidth     =   4215
   ScaleHeight     =   495
   ScaleWidth      =   4215
   Begin VB.Label lblValue 
      Caption         =   "0"
      Height          =   255
      Left            =   120
      TabIndex        =   0
      Top             =   120
      Width           =   3975
   End
End
Attribute VB_Name = "ucGauge"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = True
Attribute VB_PredeclaredId = False
Attribute VB_Exposed = False
Option Explicit

Public Event Changed()

Private mValue As Long

Public Property Get Value() As Long
    Value = mValue
End Property

Public Property Let Value(ByVal NewValue As Long)
    mValue = NewValue
    lblValue.Caption = CStr(mValue)
    RaiseEvent Changed
End Property

Private Sub UserControl_Resize()
    lblValue.Width = UserControl.ScaleWidth
End Sub

Private Sub lblValue_Click()
    RaiseEvent Changed
End Sub
